; Installer of Brisel3, built on Linux by scripts/package.sh:
;   makensis -DVERSION=... -DSTAGE=<staged files> -DOUTFILE=<setup.exe> Brisel3.nsi
; STAGE holds x86\ and x64\ (Brisel3.dll, Brisel3.X.manifest), the common files, files.nsh
; (the exact list of common files) and Brisel3Registration.nsh (the per-user registration the
; build prints from the DLL's registration table).
;
; Modes (command line; without one, administrators install for all users, others for themselves):
;   /AllUsers     Program Files, each DLL registered by the regsvr32 of its own bitness
;   /CurrentUser  %LOCALAPPDATA%\Programs\Brisel3, registered below HKCU\Software\Classes;
;                 needs no administrator
;   /Bits=32 or /Bits=64  only that bitness (default: 32, and on 64-bit Windows 64 as well)
;   /S silent, /D=<folder> (last) the installation folder
; The uninstaller removes what this installation wrote and leaves other installations working.

Unicode true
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

Section "Brisel3"
  SetOutPath "$INSTDIR"
  !insertmacro Brisel3InstallCommonFiles
  ${If} $With32 == 1
    SetOutPath "$INSTDIR\x86"
    File "${STAGE}/x86/Brisel3.dll"
    File "${STAGE}/x86/Brisel3.X.manifest"
  ${EndIf}
  ${If} $With64 == 1
    SetOutPath "$INSTDIR\x64"
    File "${STAGE}/x64/Brisel3.dll"
    File "${STAGE}/x64/Brisel3.X.manifest"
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
  WriteRegStr SHCTX "${UNINSTALL_KEY}" Publisher "Brisel3"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" NoRepair 1
SectionEnd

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

  Delete "$INSTDIR\x64\Brisel3.dll"
  Delete "$INSTDIR\x64\Brisel3.X.manifest"
  RMDir "$INSTDIR\x64"
  Delete "$INSTDIR\x86\Brisel3.dll"
  Delete "$INSTDIR\x86\Brisel3.X.manifest"
  RMDir "$INSTDIR\x86"
  !insertmacro Brisel3DeleteCommonFiles
  Delete "$INSTDIR\uninstall.ini"
  Delete "$INSTDIR\uninstall.exe"
  ; Only if empty: files someone added stay.
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
