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
; The uninstaller removes what this installation wrote and leaves other installations working.
; A DLL that a program has loaded is replaced, or removed, when Windows restarts; the exit code
; is then 3010. The exit codes are documented in one table, in the README's "Installing".

Unicode true
; With a certificate, package.sh gives the command that signs a file: the uninstaller is signed
; before it is packed into the setup program.
!ifdef SIGN_UNINSTALLER
  !uninstfinalize '${SIGN_UNINSTALLER} "%1"'
!endif
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include "${STAGE}/files.nsh"
!include "${STAGE}/Brisel3Registration.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brisel3"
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
UninstPage uninstConfirm
UninstPage instfiles

Var Mode  ; AllUsers or CurrentUser
Var With32  ; 1 when the 32-bit DLL is installed
Var With64  ; 1 when the 64-bit DLL is installed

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
  SetOutPath "$INSTDIR"
  !insertmacro Brisel3InstallCommonFiles
  ${If} $With32 == 1
    !insertmacro InstallDll x86
  ${EndIf}
  ${If} $With64 == 1
    !insertmacro InstallDll x64
  ${EndIf}
  SetOutPath "$INSTDIR"
  WriteINIStr "$INSTDIR\uninstall.ini" Installation Mode $Mode
  WriteUninstaller "$INSTDIR\uninstall.exe"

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

  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayName "Brisel3 ${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" DisplayIcon '"$INSTDIR\uninstall.exe",0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" HelpLink "$INSTDIR\docs\install.md"
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" EstimatedSize $R0
  WriteRegStr SHCTX "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoRepair 1
SectionEnd

Function .onInstSuccess
  ${If} ${RebootFlag}
    MessageBox MB_ICONINFORMATION "A program has Brisel3.dll loaded: the new one takes its place when Windows restarts." /SD IDOK
    SetErrorLevel 3010
  ${EndIf}
FunctionEnd

Function un.onInit
  ReadINIStr $Mode "$INSTDIR\uninstall.ini" Installation Mode
  ${If} $Mode != AllUsers
  ${AndIf} $Mode != CurrentUser
    MessageBox MB_ICONSTOP "$INSTDIR is not an installation of Brisel3." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  ${If} $Mode == AllUsers
    Call un.IsAdministrator
    Pop $R1
    ${If} $R1 != "Admin"
      MessageBox MB_ICONSTOP "Removing an installation for all users needs an administrator." /SD IDOK
      SetErrorLevel 740
      Quit
    ${EndIf}
  ${EndIf}
  !insertmacro SelectMode
FunctionEnd

Function un.IsAdministrator
  UserInfo::GetAccountType
FunctionEnd

Section "Uninstall"
  ; The registration first, while the DLLs are there.
  ${If} $Mode == AllUsers
    ${If} ${FileExists} "$INSTDIR\x64\Brisel3.dll"
      ${DisableX64FSRedirection}
      ExecWait '"$WINDIR\System32\regsvr32.exe" /s /u "$INSTDIR\x64\Brisel3.dll"'
      ${EnableX64FSRedirection}
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\x86\Brisel3.dll"
      ExecWait '"$SYSDIR\regsvr32.exe" /s /u "$INSTDIR\x86\Brisel3.dll"'
    ${EndIf}
  ${Else}
    ${If} ${RunningX64}
      SetRegView 64
      ${If} ${FileExists} "$INSTDIR\x64\Brisel3.dll"
        !insertmacro Brisel3DeleteUserKeys_win64 "" "${WOW64_CLASSES}"
      ${EndIf}
      ${If} ${FileExists} "$INSTDIR\x86\Brisel3.dll"
        !insertmacro Brisel3DeleteUserKeys_win32 "${WOW64_CLASSES}" ""
      ${EndIf}
      SetRegView default
    ${Else}
      ; One view only: the check for the other bitness finds the class key just removed.
      !insertmacro Brisel3DeleteUserKeys_win32 "" ""
    ${EndIf}
  ${EndIf}

  ; A DLL that a program has loaded, and the folders that keep it, go when Windows restarts.
  Delete /REBOOTOK "$INSTDIR\x64\Brisel3.dll"
  Delete "$INSTDIR\x64\Brisel3.dll.new"
  Delete "$INSTDIR\x64\Brisel3.X.manifest"
  Delete /REBOOTOK "$INSTDIR\x86\Brisel3.dll"
  Delete "$INSTDIR\x86\Brisel3.dll.new"
  Delete "$INSTDIR\x86\Brisel3.X.manifest"
  !insertmacro Brisel3DeleteCommonFiles
  Delete "$INSTDIR\uninstall.ini"
  Delete "$INSTDIR\uninstall.exe"
  ; Folders only if empty: files someone added stay.
  ${If} ${RebootFlag}
    RMDir /REBOOTOK "$INSTDIR\x64"
    RMDir /REBOOTOK "$INSTDIR\x86"
    RMDir /REBOOTOK "$INSTDIR"
  ${Else}
    RMDir "$INSTDIR\x64"
    RMDir "$INSTDIR\x86"
    RMDir "$INSTDIR"
  ${EndIf}
  ; With the rest scheduled for the restart, nothing is left for the entry to finish.
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

Function un.onUninstSuccess
  ${If} ${RebootFlag}
    MessageBox MB_ICONINFORMATION "A program has Brisel3.dll loaded: it is removed when Windows restarts." /SD IDOK
    SetErrorLevel 3010
  ${EndIf}
FunctionEnd
