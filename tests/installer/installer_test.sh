#!/usr/bin/env bash
# The installer under Wine, in a fresh 64-bit prefix of its own (both bitnesses present):
# silent installs for the current user and for all users side by side, the per-user keys
# compared key for key and value for value with what DllRegisterServer writes for the same
# DLLs in each registry view, clients of both bitnesses creating the class by ProgID and
# reporting (their box read and closed), silent uninstalls that leave the other installation
# (the other mode, or a registration of the other bitness from the ZIP) as it was, and at the
# end nothing of the library in the registry or on disk. Per-user installations of one bitness
# each have an uninstall entry each, and the one left removes the rest; a bitness already
# installed in another folder of the same mode is refused (exit 4) and nothing changes.
# Wine's COM reads classes from the machine's classes only, so clients run against the
# per-machine installation; the per-user one is checked through its registry contents.
# Usage: installer_test.sh DIST_DIR DEMO_CLIENT_32 DEMO_CLIENT_64 PREFIX
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(realpath "$1")
setup=$dist/Brisel3-setup.exe
zip64=$(ls "$dist"/Brisel3-*-x64.zip 2>/dev/null | head -n 1)
client32=$(realpath "$2")
client64=$(realpath "$3")
prefix=$(realpath -m "$4")
for f in "$setup" "$zip64" "$client32" "$client64"; do
  [ -f "$f" ] || { echo "installer_test: $f is missing (run scripts/package.sh)"; exit 1; }
done

source "$(dirname "${BASH_SOURCE[0]}")/wine_registry.sh"
test_prefix "$prefix"

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Brisel3'
user=$(id -un)
machine_dir="$prefix/drive_c/Program Files/Brisel3"
user_dir="$prefix/drive_c/users/$user/AppData/Local/Programs/Brisel3"
machine_win='C:\Program Files\Brisel3'
user_win="C:\\users\\$user\\AppData\\Local\\Programs\\Brisel3"

source "$(dirname "${BASH_SOURCE[0]}")/../harness/checks.sh"

user_keys() {  # user_keys VIEW
  local per_view=
  [ "$1" = 32 ] && per_view='Wow6432Node\'
  { dump_tree "HKCU\\Software\\Classes\\${per_view}CLSID\\$clsid" 64
    dump_tree "HKCU\\Software\\Classes\\${per_view}Interface\\$iid" 64
    dump_tree "HKCU\\Software\\Classes\\TypeLib\\$libid" 64
    dump_tree "HKCU\\Software\\Classes\\$progid" 64; } | sort
}
check_machine_clean() {  # check_machine_clean WHEN
  local v k
  for v in 32 64; do
    for k in "CLSID\\$clsid" "Interface\\$iid" "TypeLib\\$libid" "$progid"; do
      check "$1: view $v: no HKLM classes $k" "$(key_state "HKLM\\Software\\Classes\\$k" $v)" absent
    done
    check "$1: view $v: no machine uninstall entry" "$(key_state "HKLM\\$uninstall_key" $v)" absent
    check "$1: view $v: no event source" "$(key_state "$event_key" $v)" absent
  done
}
check_user_clean() {  # check_user_clean WHEN
  local k
  for k in "CLSID\\$clsid" "Interface\\$iid" "Wow6432Node\\CLSID\\$clsid" "Wow6432Node\\Interface\\$iid" \
           "TypeLib\\$libid" "$progid"; do
    check "$1: no HKCU classes $k" "$(key_state "HKCU\\Software\\Classes\\$k" 64)" absent
  done
  check "$1: no user uninstall entry" "$(entries)" ""
}
# The setup program's per-user uninstall entries, as "KEY|DisplayName|InstallLocation".
entries() {
  "$wine32" reg query "HKCU\\${uninstall_key%\\*}" /s </dev/null 2>/dev/null | tr -d '\r' | awk '
    function flush() { if (key ~ /^Brisel3/) print key "|" name "|" location; key = ""; name = ""; location = "" }
    /^HKEY_/ { flush(); key = $0; sub(/.*\\/, "", key) }
    $1 == "DisplayName" { name = substr($0, index($0, $3)) }
    $1 == "InstallLocation" { location = substr($0, index($0, $3)) }
    END { flush() }' | sort
}
# An entry's quiet uninstall command, run as it is written; its exit code in full (through cmd).
quiet_uninstall() {  # quiet_uninstall KEY -> exit code
  local line
  line=$("$wine32" reg query "HKCU\\${uninstall_key%\\*}\\$1" /v QuietUninstallString </dev/null 2>/dev/null | tr -d '\r' |
         sed -n 's/^    QuietUninstallString    REG_SZ    //p')
  [ -n "$line" ] || { echo "no entry $1"; return; }
  exit_code_of "$wine32" "$line"
}
version=$(release_version)
installer() {  # installer ARGS... -> exit code
  "$wine32" "$setup" "$@" </dev/null >/dev/null 2>&1
  echo $?
}
# As the uninstaller does when started from its folder, but waited for: a copy outside the
# folder removes the installation in place (_?=), so the folder can go entirely. _?= takes
# the rest of the command line unquoted, so the folder goes by its short name.
short_path() {  # short_path WINDOWS_PATH
  printf '@echo off\r\nfor %%%%I in ("%s") do echo %%%%~sI\r\n' "$1" >"$tmp/short.bat"
  "$wine32" cmd /c "$tmp/short.bat" </dev/null 2>/dev/null | tr -d '\r'
}
uninstaller() {  # uninstaller LINUX_DIR WINDOWS_DIR -> exit code
  local dir
  rm -rf "$tmp/un"
  mkdir -p "$tmp/un"
  cp "$1/uninstall.exe" "$tmp/un/" || { echo "no uninstaller"; return; }
  dir=$(short_path "$2")
  "$wine32" "$tmp/un/uninstall.exe" /S "_?=$dir" </dev/null >/dev/null 2>&1
  echo $?
}

echo "== fresh prefix"
check_machine_clean "before"
check_user_clean "before"

echo "== install for the current user"
check "setup /S /CurrentUser" "$(installer /S /CurrentUser)" 0
check "per-user files" "$(files_of "$user_dir" | grep -c 'Brisel3.dll$')" 2
check "per-user install writes nothing machine-wide" "$(check_machine_clean "per-user" | grep -c FAIL)" 0
check "per-user uninstall entry" "$(entries)" "Brisel3|Brisel3 $version|$user_win"
user32=$(user_keys 32)
user64=$(user_keys 64)
check "per-user class of the 32-bit view" "$(grep -c -F "value CLSID\\$clsid\\InprocServer32|(Default)|REG_SZ|$user_win\\x86\\Brisel3.dll" <<<"$user32")" 1
check "per-user class of the 64-bit view" "$(grep -c -F "value CLSID\\$clsid\\InprocServer32|(Default)|REG_SZ|$user_win\\x64\\Brisel3.dll" <<<"$user64")" 1
check "per-user: no event source below HKLM" "$(key_state "$event_key" 64)" absent

echo "== the same DLLs registered by DllRegisterServer: the same keys and values"
"$wine32" "C:\\windows\\syswow64\\regsvr32.exe" /s "$user_win\\x86\\Brisel3.dll" </dev/null >/dev/null 2>&1
"$wine64" "C:\\windows\\system32\\regsvr32.exe" /s "$user_win\\x64\\Brisel3.dll" </dev/null >/dev/null 2>&1
check "view 32: per-user keys = DllRegisterServer's" "$user32" "$(machine_keys 32)"
check "view 64: per-user keys = DllRegisterServer's" "$user64" "$(machine_keys 64)"
"$wine64" "C:\\windows\\system32\\regsvr32.exe" /s /u "$user_win\\x64\\Brisel3.dll" </dev/null >/dev/null 2>&1
"$wine32" "C:\\windows\\syswow64\\regsvr32.exe" /s /u "$user_win\\x86\\Brisel3.dll" </dev/null >/dev/null 2>&1
check_machine_clean "after regsvr32 /u"

echo "== install for all users beside it"
check "setup /S /AllUsers" "$(installer /S /AllUsers)" 0
check "per-machine files" "$(files_of "$machine_dir" | grep -c 'Brisel3.dll$')" 2
check "view 32: class registered by the 32-bit regsvr32" \
      "$(grep -F "InprocServer32|(Default)" <<<"$(machine_keys 32)")" \
      "value CLSID\\$clsid\\InprocServer32|(Default)|REG_SZ|$machine_win\\x86\\Brisel3.dll"
check "view 64: class registered by the 64-bit regsvr32" \
      "$(grep -F "InprocServer32|(Default)" <<<"$(machine_keys 64)")" \
      "value CLSID\\$clsid\\InprocServer32|(Default)|REG_SZ|$machine_win\\x64\\Brisel3.dll"
check "machine uninstall entry" "$(key_state "HKLM\\$uninstall_key" 32)" present
for v in 32 64; do
  check "view $v: event source names both DLLs" "$(event_files $v)" "$machine_win\\x86\\Brisel3.dll;$machine_win\\x64\\Brisel3.dll"
done
check "32-bit client" "$(client 32)" "$client_ok"
check "64-bit client" "$(client 64)" "$client_ok"
check "per-user keys untouched (32)" "$(user_keys 32)" "$user32"
check "per-user keys untouched (64)" "$(user_keys 64)" "$user64"
machine32=$(machine_keys 32)
machine64=$(machine_keys 64)
# A second installation for all users in another folder would take over the registration,
# which removing either would then remove: refused, nothing changed.
check "setup /S /AllUsers in another folder" "$(installer /S /AllUsers '/D=C:\Brisel3-other')" 4
check "another folder: machine keys unchanged (32)" "$(machine_keys 32)" "$machine32"
check "another folder: machine keys unchanged (64)" "$(machine_keys 64)" "$machine64"
check "another folder: not created" "$(files_of "$prefix/drive_c/Brisel3-other")" "<no folder>"
check "setup /S /AllUsers again in its own folder" "$(installer /S /AllUsers)" 0
check "machine keys as before (32)" "$(machine_keys 32)" "$machine32"
check "machine keys as before (64)" "$(machine_keys 64)" "$machine64"

echo "== uninstall for the current user: the per-machine installation stays"
check "uninstall /S (per-user)" "$(uninstaller "$user_dir" "$user_win")" 0
check_user_clean "per-user uninstalled"
check "per-user folder gone" "$(files_of "$user_dir")" "<no folder>"
check "machine keys kept (32)" "$(machine_keys 32)" "$machine32"
check "machine keys kept (64)" "$(machine_keys 64)" "$machine64"
check "event source kept" "$(event_files 64)" "$machine_win\\x86\\Brisel3.dll;$machine_win\\x64\\Brisel3.dll"
check "32-bit client" "$(client 32)" "$client_ok"
check "64-bit client" "$(client 64)" "$client_ok"

echo "== install for the current user again, uninstall for all users: the per-user one stays"
check "setup /S /CurrentUser" "$(installer /S /CurrentUser)" 0
check "per-user keys as before (32)" "$(user_keys 32)" "$user32"
check "per-user keys as before (64)" "$(user_keys 64)" "$user64"
check "uninstall /S (per-machine)" "$(uninstaller "$machine_dir" "$machine_win")" 0
check_machine_clean "per-machine uninstalled"
check "per-machine folder gone" "$(files_of "$machine_dir")" "<no folder>"
check "per-user keys kept (32)" "$(user_keys 32)" "$user32"
check "per-user keys kept (64)" "$(user_keys 64)" "$user64"
check "per-user files kept" "$(files_of "$user_dir" | grep -c 'Brisel3.dll$')" 2

echo "== the 32-bit DLL for all users beside the 64-bit one of the ZIP, registered by hand"
zip_dir="$prefix/drive_c/Brisel3-zip"
mkdir -p "$zip_dir"
(cd "$zip_dir" && cmake -E tar xf "$zip64")
zip_dll_win="C:\\Brisel3-zip\\$(basename "$zip64" .zip)\\bin\\Brisel3.dll"
"$wine64" "C:\\windows\\system32\\regsvr32.exe" /s "$zip_dll_win" </dev/null >/dev/null 2>&1
zip_only32=$(machine_keys 32)
zip_only64=$(machine_keys 64)
# Both bitnesses would take over the ZIP's 64-bit registration: refused, nothing changed.
check "setup /S /AllUsers beside the ZIP's 64-bit registration" "$(installer /S /AllUsers)" 4
check "view 32: unchanged" "$(machine_keys 32)" "$zip_only32"
check "view 64: unchanged" "$(machine_keys 64)" "$zip_only64"
check "no installation folder" "$(files_of "$machine_dir")" "<no folder>"
check "setup /S /AllUsers /Bits=32" "$(installer /S /AllUsers /Bits=32)" 0
check "only the 32-bit DLL installed" "$(files_of "$machine_dir" | grep 'Brisel3.dll$')" "./x86/Brisel3.dll"
check "view 64: the ZIP's class kept" "$(grep -F "InprocServer32|(Default)" <<<"$(machine_keys 64)")" \
      "value CLSID\\$clsid\\InprocServer32|(Default)|REG_SZ|$zip_dll_win"
check "event source names the ZIP's DLL and the installed one" "$(event_files 64)" "$zip_dll_win;$machine_win\\x86\\Brisel3.dll"
check "32-bit client" "$(client 32)" "$client_ok"
check "64-bit client" "$(client 64)" "$client_ok"
check "uninstall /S (per-machine, 32-bit)" "$(uninstaller "$machine_dir" "$machine_win")" 0
check "view 32: keys as before the install" "$(machine_keys 32)" "$zip_only32"
check "view 64: keys as before the install" "$(machine_keys 64)" "$zip_only64"
check "event source names the ZIP's DLL alone" "$(event_files 64)" "$zip_dll_win"
check "64-bit client" "$(client 64)" "$client_ok"
check "per-machine folder gone" "$(files_of "$machine_dir")" "<no folder>"
"$wine64" "C:\\windows\\system32\\regsvr32.exe" /s /u "$zip_dll_win" </dev/null >/dev/null 2>&1
rm -rf "$zip_dir"

echo "== uninstall the last one: nothing is left"
check "uninstall /S (per-user)" "$(uninstaller "$user_dir" "$user_win")" 0
check_machine_clean "all uninstalled"
check_user_clean "all uninstalled"
check "no library file in the prefix" "$(cd "$prefix/drive_c" && find . -iname 'brisel3*' -o -iname 'pbrisel3*' | sort)" ""
check "no installation folder" "$(ls -d "$machine_dir" "$user_dir" 2>/dev/null)" ""


echo "== two per-user installations, one bitness each: removing one keeps the shared keys for the other"
# The ProgID and the type library are shared by the bitnesses; each per-view class and
# interface, and each platform's entry of the type library, belongs to one.
dir32="$user_dir-x86" dir32_win="$user_win-x86"
dir64="$user_dir-x64" dir64_win="$user_win-x64"
typelib_entry() { printf 'TypeLib\\%s\\1.0\\0\\%s' "$libid" "$1"; }
check "setup /S /CurrentUser /Bits=64" "$(installer /S /CurrentUser /Bits=64 "/D=$dir64_win")" 0
only64_32=$(user_keys 32)
only64_64=$(user_keys 64)
check "setup /S /CurrentUser /Bits=32 beside it" "$(installer /S /CurrentUser /Bits=32 "/D=$dir32_win")" 0
both32=$(user_keys 32)
both64=$(user_keys 64)
check "view 32: the 32-bit class" "$(grep -c -F "value CLSID\\$clsid\\InprocServer32|(Default)|REG_SZ|$dir32_win\\x86\\Brisel3.dll" <<<"$both32")" 1
check "view 64: the 64-bit class" "$(grep -c -F "value CLSID\\$clsid\\InprocServer32|(Default)|REG_SZ|$dir64_win\\x64\\Brisel3.dll" <<<"$both64")" 1
for v in 32 64; do
  keys=$both32
  [ $v = 64 ] && keys=$both64
  check "view $v: win32 entry" "$(grep -c -F "value $(typelib_entry win32)|(Default)|REG_SZ|$dir32_win\\x86\\Brisel3.dll" <<<"$keys")" 1
  check "view $v: win64 entry" "$(grep -c -F "value $(typelib_entry win64)|(Default)|REG_SZ|$dir64_win\\x64\\Brisel3.dll" <<<"$keys")" 1
  check "view $v: ProgID" "$(grep -c -F "value $progid\\CLSID|(Default)|REG_SZ|$clsid" <<<"$keys")" 1
done
entries_both=$(printf '%s\n' "Brisel3-x64|Brisel3 $version (64-bit)|$dir64_win" "Brisel3-x86|Brisel3 $version (32-bit)|$dir32_win")
check "an entry each" "$(entries)" "$entries_both"
# The same bitness again in another folder would take over the registration, which removing
# either would then remove: refused, nothing changed.
for bits in 32 64; do
  check "setup /S /CurrentUser /Bits=$bits in a third folder" "$(installer /S /CurrentUser /Bits=$bits "/D=$user_win-third")" 4
  check "/Bits=$bits in a third folder: view 32 unchanged" "$(user_keys 32)" "$both32"
  check "/Bits=$bits in a third folder: view 64 unchanged" "$(user_keys 64)" "$both64"
  check "/Bits=$bits in a third folder: entries unchanged" "$(entries)" "$entries_both"
  check "/Bits=$bits in a third folder: no folder" "$(files_of "$user_dir-third")" "<no folder>"
done

check "uninstall /S (per-user, 32-bit)" "$(uninstaller "$dir32" "$dir32_win")" 0
check "per-user 32-bit folder gone" "$(files_of "$dir32")" "<no folder>"
check "view 32: keys as the 64-bit installation alone left them" "$(user_keys 32)" "$only64_32"
check "view 64: keys as the 64-bit installation alone left them" "$(user_keys 64)" "$only64_64"
check "ProgID kept" "$(grep -c -F "value $progid\\CLSID|(Default)|REG_SZ|$clsid" <<<"$(user_keys 64)")" 1
check "win64 entry kept" "$(grep -c -F "value $(typelib_entry win64)|(Default)|REG_SZ|$dir64_win\\x64\\Brisel3.dll" <<<"$(user_keys 64)")" 1
check "the 64-bit installation's entry kept" "$(entries)" "Brisel3-x64|Brisel3 $version (64-bit)|$dir64_win"

check "setup /S /CurrentUser /Bits=32 again" "$(installer /S /CurrentUser /Bits=32 "/D=$dir32_win")" 0
check "view 32: keys as with both" "$(user_keys 32)" "$both32"
check "view 64: keys as with both" "$(user_keys 64)" "$both64"
check "uninstall /S (per-user, 64-bit)" "$(uninstaller "$dir64" "$dir64_win")" 0
check "per-user 64-bit folder gone" "$(files_of "$dir64")" "<no folder>"
# What stays: the 32-bit view's class and interface, the ProgID, and the type library with
# its win32 entry alone.
check "view 32: everything but the win64 entry kept" "$(user_keys 32)" \
      "$(grep -v -F -e "key $(typelib_entry win64)" -e "value $(typelib_entry win64)|" <<<"$both32")"
check "view 64: the 64-bit class and interface gone, the shared keys kept" "$(user_keys 64)" \
      "$({ grep -v -F -e "key $(typelib_entry win64)" -e "value $(typelib_entry win64)|" \
               -e "key CLSID\\" -e "value CLSID\\" -e "key Interface\\" -e "value Interface\\" <<<"$both64"
           echo "absent HKCU\\Software\\Classes\\CLSID\\$clsid"
           echo "absent HKCU\\Software\\Classes\\Interface\\$iid"; } | sort)"
check "the 32-bit installation's entry kept" "$(entries)" "Brisel3-x86|Brisel3 $version (32-bit)|$dir32_win"
check "uninstall /S (per-user, 32-bit, the last)" "$(uninstaller "$dir32" "$dir32_win")" 0
check_user_clean "both per-user bitnesses uninstalled"
check "no per-user folder" "$(ls -d "$dir32" "$dir64" 2>/dev/null)" ""

echo "== the same, removed through the entries' own commands"
# Run from its folder, the uninstaller cannot move itself out under Wine: its file and the
# folder go once it has ended, and at the restart should that fail (3010).
check "setup /S /CurrentUser /Bits=64" "$(installer /S /CurrentUser /Bits=64 "/D=$dir64_win")" 0
check "setup /S /CurrentUser /Bits=32" "$(installer /S /CurrentUser /Bits=32 "/D=$dir32_win")" 0
check "an entry each" "$(entries)" "$entries_both"
check "the 64-bit entry's quiet command" "$(quiet_uninstall Brisel3-x64)" 3010
check "view 32: as the 32-bit installation alone" "$(user_keys 32)" \
      "$(grep -v -F -e "key $(typelib_entry win64)" -e "value $(typelib_entry win64)|" <<<"$both32")"
check "the 32-bit entry left" "$(entries)" "Brisel3-x86|Brisel3 $version (32-bit)|$dir32_win"
check "the 32-bit entry's quiet command" "$(quiet_uninstall Brisel3-x86)" 3010
check_user_clean "both removed by their entries"
check "once they have ended: both folders gone" "$(settled "$dir64")$(settled "$dir32")" "<no folder> <no folder> "
restart
check "after the restart: no per-user folder" "$(ls -d "$dir32" "$dir64" 2>/dev/null)" ""

echo "== one folder, one bitness after the other: one entry for both"
check "setup /S /CurrentUser /Bits=32" "$(installer /S /CurrentUser /Bits=32)" 0
check "the 32-bit entry" "$(entries)" "Brisel3-x86|Brisel3 $version (32-bit)|$user_win"
check "setup /S /CurrentUser /Bits=64 in the same folder" "$(installer /S /CurrentUser /Bits=64)" 0
check "one entry, both bitnesses" "$(entries)" "Brisel3|Brisel3 $version|$user_win"
check "per-user keys as one installation of both (32)" "$(user_keys 32)" "$user32"
check "per-user keys as one installation of both (64)" "$(user_keys 64)" "$user64"
check "its quiet command" "$(quiet_uninstall Brisel3)" 3010
check_user_clean "the folder of both removed by its entry"
check "once it has ended: the folder gone" "$(settled "$user_dir")" "<no folder> "
restart
check "after the restart: no folder" "$(files_of "$user_dir")" "<no folder>"
check "no library file in the prefix" "$(cd "$prefix/drive_c" && find . -iname 'brisel3*' -o -iname 'pbrisel3*' | sort)" ""

checks_done
