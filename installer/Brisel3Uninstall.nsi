; The uninstaller of a setup-program installation (uninstall.exe in the installation folder),
; built by Brisel3.nsi while it builds the setup program:
;   makensis -DVERSION=... -DPUBLISHER=... -DSTAGE=<staged files> -DOUTFILE=<uninstall.exe> Brisel3Uninstall.nsi
; An ordinary program, not NSIS's uninstaller type (which restarts itself from a temporary copy
; and returns at once): it runs where it is and returns when the work is done, with its exit code.
;   uninstall.exe [/S] [_?=<folder>]
; The folder is the program's own unless _?= (last on the command line) names one: unquoted,
; even with spaces, or quoted ("_?=<folder>" or _?="<folder>"). Run from the folder it removes,
; the program moves itself out of it (Windows allows renaming a running program), so the folder
; is gone when it returns, and the moved file is deleted once it has ended; where it cannot be
; moved, it and the folder are deleted once it has ended, and when Windows restarts should that
; fail (exit 3010: the work is not all done when it returns).
; Exit codes: 0 done, 1 cancelled, 2 not an installation, 740 needs an administrator, 3010 done
; but something goes when Windows restarts (the README's "Installing" has the table).

Unicode true
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include "${STAGE}/files.nsh"
!include "${STAGE}/Brisel3Registration.nsh"

!define UNINSTALL_ROOT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define WOW64_CLASSES "Wow6432Node\"

Name "Brisel3 ${VERSION}"
Caption "Brisel3 ${VERSION}: uninstall"
OutFile "${OUTFILE}"
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "Brisel3"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileDescription "Brisel3 ${VERSION} uninstall"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 LegalCopyright "${PUBLISHER}"
RequestExecutionLevel highest
ShowInstDetails show
SetCompressor /SOLID lzma
InstallButtonText "Uninstall"

Page instfiles

Var Mode   ; AllUsers or CurrentUser, from uninstall.ini
Var Entry  ; the uninstall entry's key name, from uninstall.ini
Var Leftover  ; this program's file, to be deleted once it has ended ("" when none)

!macro SelectMode
  ${If} $Mode == AllUsers
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

; The folder that _?= names, in any quoting, or the program's own folder; "" when _?= names
; none (empty, or a quote inside).
Function FolderOfCommandLine
  ${GetParameters} $R0
  StrLen $R2 $R0
  StrCpy $R1 0
  ${Do}
    ${If} $R1 >= $R2
      Push $EXEDIR
      Return
    ${EndIf}
    StrCpy $R3 $R0 3 $R1
    ${IfThen} $R3 == "_?=" ${|} ${ExitDo} ${|}
    IntOp $R1 $R1 + 1
  ${Loop}
  IntOp $R1 $R1 + 3
  StrCpy $R0 $R0 "" $R1
  ; Trailing spaces, then the quotes of "_?=folder" or _?="folder", then a trailing backslash.
  ${Do}
    StrCpy $R3 $R0 1 -1
    ${IfThen} $R3 != " " ${|} ${ExitDo} ${|}
    StrCpy $R0 $R0 -1
  ${Loop}
  ${IfThen} $R3 == '"' ${|} StrCpy $R0 $R0 -1 ${|}
  StrCpy $R3 $R0 1
  ${IfThen} $R3 == '"' ${|} StrCpy $R0 $R0 "" 1 ${|}
  StrCpy $R3 $R0 1 -1
  ${IfThen} $R3 == "\" ${|} StrCpy $R0 $R0 -1 ${|}
  ; A quote left inside is no folder.
  StrLen $R2 $R0
  StrCpy $R1 0
  ${DoWhile} $R1 < $R2
    StrCpy $R3 $R0 1 $R1
    ${If} $R3 == '"'
      Push ""
      Return
    ${EndIf}
    IntOp $R1 $R1 + 1
  ${Loop}
  Push $R0
FunctionEnd

Function .onInit
  Call FolderOfCommandLine
  Pop $INSTDIR
  ${If} $INSTDIR == ""
    MessageBox MB_ICONSTOP "_?= names no folder: give it last, as _?=C:\Program Files\Brisel3 or quoted." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  ReadINIStr $Mode "$INSTDIR\uninstall.ini" Installation Mode
  ReadINIStr $Entry "$INSTDIR\uninstall.ini" Installation Entry
  ${If} $Mode != AllUsers
  ${AndIf} $Mode != CurrentUser
    MessageBox MB_ICONSTOP "$INSTDIR is not an installation of Brisel3." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  ; Installations of earlier versions name no entry: theirs was always this one.
  ${IfThen} $Entry == "" ${|} StrCpy $Entry Brisel3 ${|}
  ${If} $Mode == AllUsers
    UserInfo::GetAccountType
    Pop $R1
    ${If} $R1 != "Admin"
      MessageBox MB_ICONSTOP "Removing an installation for all users needs an administrator." /SD IDOK
      SetErrorLevel 740
      Quit
    ${EndIf}
  ${EndIf}
  MessageBox MB_ICONQUESTION|MB_YESNO "Remove Brisel3 from $INSTDIR?" /SD IDYES IDYES +3
    SetErrorLevel 1
    Quit
  !insertmacro SelectMode
FunctionEnd

Section "Remove"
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
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    ; This program, running from the folder: moved out, so that the folder can go now. Where
    ; it cannot be moved (the temporary folder on another volume, or a system that forbids
    ; renaming a running program), it stays until it has ended, and until the restart should
    ; its deletion then fail.
    GetTempFileName $Leftover
    Delete $Leftover
    ClearErrors
    Rename "$INSTDIR\uninstall.exe" $Leftover
    ${If} ${Errors}
      StrCpy $Leftover "$INSTDIR\uninstall.exe"
      Delete /REBOOTOK "$INSTDIR\uninstall.exe"
    ${EndIf}
  ${EndIf}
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
  DeleteRegKey SHCTX "${UNINSTALL_ROOT}\$Entry"
SectionEnd

; Once this program has ended, a hidden command prompt deletes its file and the installation
; folder if empty, retrying for a minute while the file is in use, and then its own script.
Function DeleteLeftover
  ${IfThen} $Leftover == "" ${|} Return ${|}
  ${WordReplace} $Leftover "%" "%%" "+" $R1
  ${WordReplace} $INSTDIR "%" "%%" "+" $R2
  GetTempFileName $R0
  Delete $R0
  StrCpy $R0 "$R0.cmd"
  FileOpen $R3 $R0 w
  FileWrite $R3 '@echo off$\r$\nset n=0$\r$\n:retry$\r$\ndel /f /q "$R1" >nul 2>&1$\r$\n'
  FileWrite $R3 'if not exist "$R1" goto done$\r$\nset /a n+=1$\r$\nif %n% geq 60 goto done$\r$\n'
  FileWrite $R3 'ping -n 2 127.0.0.1 >nul$\r$\ngoto retry$\r$\n:done$\r$\nrd "$R2" >nul 2>&1$\r$\n'
  FileWrite $R3 'del /f /q "%~f0" >nul 2>&1$\r$\n'
  FileClose $R3
  ExecShell "" "$SYSDIR\cmd.exe" '/d /c "$R0"' SW_HIDE
FunctionEnd

Function .onInstSuccess
  ${If} ${RebootFlag}
    MessageBox MB_ICONINFORMATION "A file in use is removed when Windows restarts." /SD IDOK
    SetErrorLevel 3010
  ${EndIf}
  Call DeleteLeftover
FunctionEnd

Function .onInstFailed
  Call DeleteLeftover
FunctionEnd
