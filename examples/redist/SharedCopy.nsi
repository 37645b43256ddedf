; An application's setup that installs Brisel3.dll as a shared copy (NSIS 3, Library.nsh):
; one path per bitness for every application that ships it, registered while any of them is
; installed. Library.nsh keeps the count of installed users of each path in
; HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs (the 64-bit DLL's in the 64-bit
; view); the uninstaller takes one off and removes and unregisters the DLL when none is left.
;
; Build it with the DLLs from the release's ZIPs (bin\Brisel3.dll of each):
;   makensis -DAPP_NAME=Payroll -DBRISEL3_X86=x86\Brisel3.dll -DBRISEL3_X64=x64\Brisel3.dll SharedCopy.nsi
; APP_NAME names your application (its folder, its uninstall entry, Payroll-setup.exe).
; Unattended: Payroll-setup.exe /S, and "C:\Program Files (x86)\Payroll\uninstall.exe" /S.

Unicode true
!include LogicLib.nsh
!include x64.nsh
!include Library.nsh

!ifndef APP_NAME
  !define APP_NAME Payroll
!endif
!ifndef BRISEL3_X86
  !define BRISEL3_X86 x86\Brisel3.dll
!endif
!ifndef BRISEL3_X64
  !define BRISEL3_X64 x64\Brisel3.dll
!endif
!ifndef OUTFILE
  !define OUTFILE ${APP_NAME}-setup.exe
!endif
; The shared paths: the same in every application's setup, never inside one application's folder.
!define BRISEL3_DIR32 "$COMMONFILES32\Brisel3"
!define BRISEL3_DIR64 "$COMMONFILES64\Brisel3"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_NAME}"
; The DLL is a COM server: after an uninstall, let the process drop it before it is deleted.
!define LIBRARY_COM

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES32\${APP_NAME}"
RequestExecutionLevel admin
SilentInstall normal

; Empty on a first installation of this application, 1 when it is installed again over
; itself, so that a repair does not count the application twice.
Var ALREADY_INSTALLED

Section "Install"
  SetShellVarContext all
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    StrCpy $ALREADY_INSTALLED 1
  ${EndIf}
  SetOutPath "$INSTDIR"
  ; ... the application's own files here ...

  CreateDirectory "${BRISEL3_DIR32}"
  !insertmacro InstallLib REGDLL $ALREADY_INSTALLED REBOOT_NOTPROTECTED "${BRISEL3_X86}" "${BRISEL3_DIR32}\Brisel3.dll" "$TEMP"
  ${If} ${RunningX64}
    CreateDirectory "${BRISEL3_DIR64}"
    !define LIBRARY_X64
    !insertmacro InstallLib REGDLL $ALREADY_INSTALLED REBOOT_NOTPROTECTED "${BRISEL3_X64}" "${BRISEL3_DIR64}\Brisel3.dll" "$TEMP"
    !undef LIBRARY_X64
  ${EndIf}

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  !insertmacro UnInstallLib REGDLL SHARED REBOOT_NOTPROTECTED "${BRISEL3_DIR32}\Brisel3.dll"
  RMDir "${BRISEL3_DIR32}"   ; only once empty
  ${If} ${RunningX64}
    !define LIBRARY_X64
    !insertmacro UnInstallLib REGDLL SHARED REBOOT_NOTPROTECTED "${BRISEL3_DIR64}\Brisel3.dll"
    !undef LIBRARY_X64
    RMDir "${BRISEL3_DIR64}"
  ${EndIf}

  ; ... the application's own files here ...
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
