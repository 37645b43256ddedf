; Installer of Brisel3, built on Linux by scripts/package.sh:
;   makensis -DVERSION=... -DPUBLISHER=... -DSTAGE=<staged files> -DOUTFILE=<setup.exe> Brisel3.nsi
; STAGE holds x86\ and x64\ (Brisel3.dll, Brisel3.X.manifest), the common files, files.nsh
; (the exact list of common files, from installer/nsis-files.sh) and Brisel3Registration.nsh
; (the per-user registration the build prints from the DLL's registration table).
;
; Modes (command line; without one, administrators install for all users, others for themselves):
;   /AllUsers     Program Files, each DLL registered by the regsvr32 of its own bitness
;   /CurrentUser  %LOCALAPPDATA%\Programs\Brisel3, registered below HKCU\Software\Classes;
;                 needs no administrator
;   /Bits=32 or /Bits=64  only that bitness (default: 32, and on 64-bit Windows 64 as well)
;   /S silent, /D=<folder> (last) the installation folder
; The uninstaller (Brisel3Uninstall.nsi, built here) removes what this installation wrote and
; leaves other installations working. A DLL that a program has loaded is replaced, or removed,
; when Windows restarts; the exit code is then 3010. The exit codes are documented in one table,
; in the README's "Installing".
; One machine, several installers: an installation for all users is refused (exit 4) while a
; Windows Installer package of Brisel3 is installed (the packages refuse in turn while this
; program's installation for all users is there), and a bitness is installed in one folder per
; mode: refused (exit 4) while its class is registered, in the same mode, for another folder.
; Each installation folder has its own uninstall entry, named after the bitnesses it holds.

Unicode true
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include "${STAGE}/files.nsh"
!include "${STAGE}/Brisel3Registration.nsh"

; The uninstaller, an ordinary program built beside this one (makensis runs in this script's
; folder; with a certificate, the command that package.sh gives signs it in place).
!tempfile UNINSTALLER_EXE
!system 'makensis -V1 "-DVERSION=${VERSION}" "-DPUBLISHER=${PUBLISHER}" "-DSTAGE=${STAGE}" "-DOUTFILE=${UNINSTALLER_EXE}" Brisel3Uninstall.nsi' = 0
!ifdef SIGN_UNINSTALLER
  !system '${SIGN_UNINSTALLER} "${UNINSTALLER_EXE}"' = 0
!endif

; The class, from the registration the build printed.
!searchparse /file "${STAGE}/Brisel3Registration.nsh" 'CLSID\{' CLSID_DIGITS '}'
!define CLSID "{${CLSID_DIGITS}}"
; The fixed upgrade codes of the Windows Installer packages (installer/Brisel3.wxs).
!define MSI_UPGRADE_CODE_X86 "{9E4B7C12-5A3F-4D8E-B261-7C0F3A9D5E14}"
!define MSI_UPGRADE_CODE_X64 "{3F8C2A61-0B7D-4E59-A6C4-8D2E1F9B7A30}"

!define UNINSTALL_ROOT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
; Per-view class keys of the 32-bit view on 64-bit Windows, written through the 64-bit view.
!define WOW64_CLASSES "Wow6432Node\"

Name "Brisel3 ${VERSION}"
OutFile "${OUTFILE}"
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "Brisel3"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileDescription "Brisel3 ${VERSION} setup"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 LegalCopyright "${PUBLISHER}"
RequestExecutionLevel highest
ShowInstDetails show
ShowUninstDetails show
SetCompressor /SOLID lzma

Page directory
Page instfiles

Var Mode  ; AllUsers or CurrentUser
Var With32  ; 1 when the 32-bit DLL is installed
Var With64  ; 1 when the 64-bit DLL is installed
Var Entry   ; the uninstall entry's key name
Var OldEntry  ; the entry the folder had before, if any
Var EntrySuffix  ; the entry's name for one bitness: " (32-bit)" or " (64-bit)"

!macro SelectMode
  ${If} $Mode == AllUsers
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

Function IsAdministrator
  UserInfo::GetAccountType
FunctionEnd

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/CurrentUser" $R1
  ${IfNot} ${Errors}
    ClearErrors
    ${GetOptions} $R0 "/AllUsers" $R1
    ${IfNot} ${Errors}
      MessageBox MB_ICONSTOP "/AllUsers and /CurrentUser exclude each other: give one of them." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    StrCpy $Mode CurrentUser
  ${Else}
    ClearErrors
    ${GetOptions} $R0 "/AllUsers" $R1
    ${IfNot} ${Errors}
      StrCpy $Mode AllUsers
    ${Else}
      Call IsAdministrator
      Pop $R1
      StrCpy $Mode CurrentUser
      ${If} $R1 == "Admin"
        StrCpy $Mode AllUsers
      ${EndIf}
    ${EndIf}
  ${EndIf}

  StrCpy $With32 1
  StrCpy $With64 0
  ${If} ${RunningX64}
    StrCpy $With64 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/Bits=" $R1
  ${IfNot} ${Errors}
    ${If} $R1 == 32
      StrCpy $With64 0
    ${ElseIf} $R1 == 64
    ${AndIf} ${RunningX64}
      StrCpy $With32 0
    ${Else}
      MessageBox MB_ICONSTOP "/Bits=$R1: use /Bits=32, or /Bits=64 on 64-bit Windows." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}

  ${If} $Mode == AllUsers
    Call IsAdministrator
    Pop $R1
    ${If} $R1 != "Admin"
      MessageBox MB_ICONSTOP "Installing for all users needs an administrator; use /CurrentUser to install for yourself." /SD IDOK
      SetErrorLevel 740
      Quit
    ${EndIf}
  ${EndIf}
  Call RefuseBesidePackages
  !insertmacro SelectMode
  ; /D= has set the folder already.
  ${If} $INSTDIR == ""
    ${If} $Mode == AllUsers
      ${If} ${RunningX64}
        StrCpy $INSTDIR "$PROGRAMFILES64\Brisel3"
      ${Else}
        StrCpy $INSTDIR "$PROGRAMFILES\Brisel3"
      ${EndIf}
    ${Else}
      StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Brisel3"
    ${EndIf}
  ${EndIf}
FunctionEnd

; An installation for all users beside a Windows Installer package of Brisel3 would take over
; its registration, and its removal would remove it: refused, exit 4, nothing changed.
!macro RefuseBesidePackage UPGRADE_CODE BITS
  System::Call 'msi::MsiEnumRelatedProductsW(w "${UPGRADE_CODE}", i 0, i 0, w .r1) i .r0'
  ${If} $0 == 0
    MessageBox MB_ICONSTOP "Brisel3 (${BITS}) is installed on this computer by its Windows Installer package, product $1. An installation for all users beside it would break it: remove the package first (Apps & features, or msiexec /x $1), or install for yourself only (/CurrentUser)." /SD IDOK
    SetErrorLevel 4
    Quit
  ${EndIf}
!macroend
Function RefuseBesidePackages
  ${If} $Mode == AllUsers
    !insertmacro RefuseBesidePackage "${MSI_UPGRADE_CODE_X86}" "32-bit"
    !insertmacro RefuseBesidePackage "${MSI_UPGRADE_CODE_X64}" "64-bit"
  ${EndIf}
FunctionEnd

; The DLL that the class of one bitness is registered for in this mode's registry ("" when none):
; the machine's classes for all users, the user's for one user.
!macro RegisteredDll BITS OUT
  ${If} $Mode == AllUsers
    SetRegView ${BITS}
    ReadRegStr ${OUT} HKLM "Software\Classes\CLSID\${CLSID}\InprocServer32" ""
  ${ElseIf} ${RunningX64}
    SetRegView 64
    !if ${BITS} == 32
      ReadRegStr ${OUT} HKCU "Software\Classes\${WOW64_CLASSES}CLSID\${CLSID}\InprocServer32" ""
    !else
      ReadRegStr ${OUT} HKCU "Software\Classes\CLSID\${CLSID}\InprocServer32" ""
    !endif
  ${Else}
    ReadRegStr ${OUT} HKCU "Software\Classes\CLSID\${CLSID}\InprocServer32" ""
  ${EndIf}
  SetRegView default
!macroend

; A bitness already registered in this mode for a DLL of another folder would be taken over and
; then removed with this installation: refused, exit 4, nothing changed. (A registration whose
; DLL is gone serves nobody: it is taken over.)
!macro RefuseOtherFolder BITS ARCH
  !insertmacro RegisteredDll ${BITS} $R0
  ${If} $R0 != ""
  ${AndIf} $R0 != "$INSTDIR\${ARCH}\Brisel3.dll"
  ${AndIf} ${FileExists} "$R0"
    ; The same file by another spelling (a short name) is this installation.
    GetFullPathName /SHORT $R1 "$R0"
    GetFullPathName /SHORT $R2 "$INSTDIR\${ARCH}\Brisel3.dll"
    ${If} $R1 == ""
    ${OrIf} $R1 != $R2
      MessageBox MB_ICONSTOP "Brisel3 (${BITS}-bit) is registered for $R0. Installing it in $INSTDIR as well would break that installation when either is removed: remove it first, or install in its folder." /SD IDOK
      SetErrorLevel 4
      Abort
    ${EndIf}
  ${EndIf}
!macroend

; regsvr32 of one bitness on one DLL; aborts the installation when it fails.
!macro RegSvr32 REGSVR32 ARGS DLL
  ExecWait '"${REGSVR32}" /s ${ARGS} "${DLL}"' $0
  ${If} $0 != 0
    DetailPrint "regsvr32 ${ARGS} ${DLL} failed ($0)"
    SetErrorLevel 3
    Abort
  ${EndIf}
!macroend

; The DLL of one bitness: unpacked beside the installed one, then put in its place; when a
; program has the installed one loaded, it cannot go, and the new one takes its place when
; Windows restarts (the reboot flag, exit code 3010).
!macro InstallDll ARCH
  SetOutPath "$INSTDIR\${ARCH}"
  File "/oname=Brisel3.dll.new" "${STAGE}/${ARCH}/Brisel3.dll"
  File "${STAGE}/${ARCH}/Brisel3.X.manifest"
  Delete "$INSTDIR\${ARCH}\Brisel3.dll"
  ${If} ${FileExists} "$INSTDIR\${ARCH}\Brisel3.dll"
    DetailPrint "$INSTDIR\${ARCH}\Brisel3.dll is in use: it is replaced when Windows restarts"
    Rename /REBOOTOK "$INSTDIR\${ARCH}\Brisel3.dll.new" "$INSTDIR\${ARCH}\Brisel3.dll"
  ${Else}
    Rename "$INSTDIR\${ARCH}\Brisel3.dll.new" "$INSTDIR\${ARCH}\Brisel3.dll"
  ${EndIf}
!macroend

Section "Brisel3"
  ${If} $With32 == 1
    !insertmacro RefuseOtherFolder 32 x86
  ${EndIf}
  ${If} $With64 == 1
    !insertmacro RefuseOtherFolder 64 x64
  ${EndIf}
  ; The entry this folder had (under another name when it held other bitnesses).
  StrCpy $OldEntry ""
  ${If} ${FileExists} "$INSTDIR\uninstall.ini"
    ReadINIStr $OldEntry "$INSTDIR\uninstall.ini" Installation Entry
    ; Earlier versions named no entry: theirs was always the plain one.
    ${IfThen} $OldEntry == "" ${|} StrCpy $OldEntry Brisel3 ${|}
  ${EndIf}

  SetOutPath "$INSTDIR"
  !insertmacro Brisel3InstallCommonFiles
  ${If} $With32 == 1
    !insertmacro InstallDll x86
  ${EndIf}
  ${If} $With64 == 1
    !insertmacro InstallDll x64
  ${EndIf}
  SetOutPath "$INSTDIR"
  ; The entry is named after the bitnesses the folder holds, this installation's and an
  ; earlier one's: one entry per folder, so that removing one folder leaves the other's.
  ${If} ${FileExists} "$INSTDIR\x86\Brisel3.dll"
  ${AndIf} ${FileExists} "$INSTDIR\x64\Brisel3.dll"
    StrCpy $Entry Brisel3
    StrCpy $EntrySuffix ""
  ${ElseIf} ${FileExists} "$INSTDIR\x86\Brisel3.dll"
    StrCpy $Entry Brisel3-x86
    StrCpy $EntrySuffix " (32-bit)"
  ${Else}
    StrCpy $Entry Brisel3-x64
    StrCpy $EntrySuffix " (64-bit)"
  ${EndIf}
  WriteINIStr "$INSTDIR\uninstall.ini" Installation Mode $Mode
  WriteINIStr "$INSTDIR\uninstall.ini" Installation Entry $Entry
  SetDateSave off
  File "/oname=uninstall.exe" "${UNINSTALLER_EXE}"
  SetDateSave on

  ${If} $Mode == AllUsers
    ; This 32-bit installer's system folder is SysWOW64 on 64-bit Windows: the 32-bit regsvr32.
    ${If} $With32 == 1
      !insertmacro RegSvr32 "$SYSDIR\regsvr32.exe" "" "$INSTDIR\x86\Brisel3.dll"
    ${EndIf}
    ${If} $With64 == 1
      ${DisableX64FSRedirection}
      !insertmacro RegSvr32 "$WINDIR\System32\regsvr32.exe" "" "$INSTDIR\x64\Brisel3.dll"
      ${EnableX64FSRedirection}
    ${EndIf}
  ${Else}
    ${If} ${RunningX64}
      SetRegView 64
      ${If} $With32 == 1
        !insertmacro Brisel3WriteUserKeys_win32 "$INSTDIR\x86\Brisel3.dll" "${WOW64_CLASSES}"
      ${EndIf}
      ${If} $With64 == 1
        !insertmacro Brisel3WriteUserKeys_win64 "$INSTDIR\x64\Brisel3.dll" ""
      ${EndIf}
      SetRegView default
    ${Else}
      !insertmacro Brisel3WriteUserKeys_win32 "$INSTDIR\x86\Brisel3.dll" ""
    ${EndIf}
  ${EndIf}

  ${If} $OldEntry != ""
  ${AndIf} $OldEntry != $Entry
    DeleteRegKey SHCTX "${UNINSTALL_ROOT}\$OldEntry"
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_ROOT}\$Entry" DisplayName "Brisel3 ${VERSION}$EntrySuffix"
  WriteRegStr SHCTX "${UNINSTALL_ROOT}\$Entry" DisplayVersion "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_ROOT}\$Entry" Publisher "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_ROOT}\$Entry" DisplayIcon '"$INSTDIR\uninstall.exe",0'
  WriteRegStr SHCTX "${UNINSTALL_ROOT}\$Entry" HelpLink "$INSTDIR\docs\install.md"
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegDWORD SHCTX "${UNINSTALL_ROOT}\$Entry" EstimatedSize $R0
  WriteRegStr SHCTX "${UNINSTALL_ROOT}\$Entry" InstallLocation "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_ROOT}\$Entry" UninstallString '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_ROOT}\$Entry" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_ROOT}\$Entry" NoModify 1
  WriteRegDWORD SHCTX "${UNINSTALL_ROOT}\$Entry" NoRepair 1
SectionEnd

Function .onInstSuccess
  ${If} ${RebootFlag}
    MessageBox MB_ICONINFORMATION "A program has Brisel3.dll loaded: the new one takes its place when Windows restarts." /SD IDOK
    SetErrorLevel 3010
  ${EndIf}
FunctionEnd

!delfile "${UNINSTALLER_EXE}"
