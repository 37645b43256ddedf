#!/usr/bin/env bash
# A shared copy installed and removed by two application setups in turn, in a fresh 64-bit
# prefix: examples/redist/SharedCopy.nsi built by makensis as Payroll-setup.exe and
# Timesheet-setup.exe (Library.nsh: the 32-bit DLL in Common Files (x86)\Brisel3, the 64-bit
# one in Common Files\Brisel3, each counted in SharedDLLs and registered). After each step the
# counts, the files, the class keys of both views and clients of both bitnesses creating the
# class by ProgID from the shared path; after the last removal nothing of the library is left.
# Then what the redistribution guide warns about: two applications that register private
# copies at different paths, where the last registration wins and removing one breaks the other.
# Usage: shared_copy_test.sh NSIS_SCRIPT DLL32 DLL64 CLIENT32 CLIENT64 PREFIX
# (CLIENT32 and CLIENT64: redist_app_local_client of each bitness; fails at once when one is missing)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
script=$1 dll32=$2 dll64=$3 client32=$4 client64=$5
prefix=$(realpath -m "$6")
for f in "$dll32" "$client32"; do
  [ -f "$f" ] || { echo "shared_copy_test: $f is missing (build the other bitness's tree)"; exit 1; }
done
for f in "$script" "$dll64" "$client64" /usr/share/nsis/Include/Library.nsh; do
  [ -f "$f" ] || { echo "shared_copy_test: $f is missing"; exit 1; }
done
source "$root/tests/installer/wine_registry.sh"
source "$root/tests/harness/checks.sh"
test_prefix "$prefix"

for app in Payroll Timesheet; do
  makensis -V2 -DAPP_NAME=$app -DBRISEL3_X86="$dll32" -DBRISEL3_X64="$dll64" -DOUTFILE="$tmp/$app-setup.exe" \
    "$script" >"$tmp/makensis.log" 2>&1 || { cat "$tmp/makensis.log"; exit 1; }
done

"$wine32" cmd /c exit </dev/null >/dev/null 2>&1

shared32='C:\Program Files (x86)\Common Files\Brisel3\Brisel3.dll'
shared64='C:\Program Files\Common Files\Brisel3\Brisel3.dll'
shared_dir32="$prefix/drive_c/Program Files (x86)/Common Files/Brisel3"
shared_dir64="$prefix/drive_c/Program Files/Common Files/Brisel3"
shared_dlls='HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs'

exit_code() { exit_code_of "$wine32" "$1"; }  # exit_code COMMAND_LINE
install() { exit_code "C:\\setup\\$1-setup.exe /S"; }
# As a deployment tool waits for an uninstaller: a copy outside the folder, _?= naming the folder.
uninstall() {  # uninstall APP
  mkdir -p "$prefix/drive_c/un"
  cp "$prefix/drive_c/Program Files (x86)/$1/uninstall.exe" "$prefix/drive_c/un/" || { echo "no uninstaller"; return; }
  exit_code "C:\\un\\uninstall.exe /S _?=C:\\Program Files (x86)\\$1"
  rm -rf "$prefix/drive_c/un"
}
count() {  # count VIEW PATH: the SharedDLLs count of PATH in that view, or <none>
  local line
  line=$("$wine32" reg query "$shared_dlls" /reg:"$1" </dev/null 2>/dev/null | tr -d '\r' | grep -F "    $2    ") \
    || { echo '<none>'; return; }
  printf '%d\n' "${line##* }"
}
inproc() {  # inproc VIEW: the class's InprocServer32, or <absent>
  local line
  line=$("$wine32" reg query "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" /ve /reg:"$1" </dev/null 2>/dev/null \
         | tr -d '\r' | grep -m1 'REG_SZ') || { echo '<absent>'; return; }
  printf '%s\n' "${line#*REG_SZ    }"
}
client() {  # client 32|64 FILTER [EXPECTED_DLL] -> exit code and the passed count
  local exe=$client32 loader=$wine32
  [ "$1" = 64 ] && exe=$client64 loader=$wine64
  BRISEL3_EXPECTED_DLL=${3:-} "$loader" "$exe" "--gtest_filter=$2" </dev/null >"$tmp/client.out" 2>&1
  echo "$? $(tr -d '\r' <"$tmp/client.out" | grep -o '^\[  PASSED  \] [0-9]* test')"
}
state() {  # state WHEN COUNT: both shared copies present, counted COUNT times, registered and working
  check "$1: 32-bit DLL" "$([ -f "$shared_dir32/Brisel3.dll" ] && echo present || echo absent)" present
  check "$1: 64-bit DLL" "$([ -f "$shared_dir64/Brisel3.dll" ] && echo present || echo absent)" present
  check "$1: count of the 32-bit DLL" "$(count 32 "$shared32")" "$2"
  check "$1: count of the 64-bit DLL (64-bit view)" "$(count 64 "$shared64")" "$2"
  check "$1: class of the 32-bit view" "$(inproc 32)" "$shared32"
  check "$1: class of the 64-bit view" "$(inproc 64)" "$shared64"
  check "$1: 32-bit client" "$(client 32 'Registered.*' "$shared32")" "0 [  PASSED  ] 1 test"
  check "$1: 64-bit client" "$(client 64 'Registered.*' "$shared64")" "0 [  PASSED  ] 1 test"
}

mkdir -p "$prefix/drive_c/setup"
cp "$tmp/Payroll-setup.exe" "$tmp/Timesheet-setup.exe" "$prefix/drive_c/setup/"
check "Payroll installed" "$(install Payroll)" 0
state "Payroll" 1
check "Timesheet installed" "$(install Timesheet)" 0
state "Payroll and Timesheet" 2
check "Payroll installed again over itself" "$(install Payroll)" 0
state "Payroll again" 2
check "Payroll removed" "$(uninstall Payroll)" 0
check "Payroll's folder" "$([ -d "$prefix/drive_c/Program Files (x86)/Payroll" ] && echo present || echo absent)" absent
state "Timesheet alone" 1
check "Timesheet removed" "$(uninstall Timesheet)" 0
for v in 32 64; do
  check "at the end: no count in view $v" "$(count $v "$shared32") $(count $v "$shared64")" "<none> <none>"
  for k in "CLSID\\$clsid" "Interface\\$iid" "TypeLib\\$libid" "$progid"; do
    check "at the end: view $v: no $k" "$(key_state "HKLM\\Software\\Classes\\$k" $v)" absent
  done
  check "at the end: view $v: no event source" "$(key_state "$event_key" $v)" absent
done
check "at the end: shared folders" "$(ls -d "$shared_dir32" "$shared_dir64" 2>/dev/null)" ""
check "at the end: 32-bit client" "$(client 32 'ClassUnknown.*')" "0 [  PASSED  ] 1 test"
check "at the end: 64-bit client" "$(client 64 'ClassUnknown.*')" "0 [  PASSED  ] 1 test"

# Two private copies registered at different paths (what the guide advises against): the
# class names the copy registered last, and unregistering the other one removes it for both.
for app in AppA AppB; do
  mkdir -p "$prefix/drive_c/$app"
  cp "$dll64" "$prefix/drive_c/$app/"
  check "private copy of $app registered" "$(exit_code "C:\\windows\\system32\\regsvr32.exe /s C:\\$app\\Brisel3.dll")" 0
done
check "private copies: the class names the last one" "$(inproc 64)" 'C:\AppB\Brisel3.dll'
check "private copies: AppA's copy unregistered" "$(exit_code "C:\\windows\\system32\\regsvr32.exe /s /u C:\\AppA\\Brisel3.dll")" 0
check "private copies: AppB's copy is no longer registered" "$(inproc 64)" '<absent>'
check "private copies: a client of AppB" "$(client 64 'ClassUnknown.*')" "0 [  PASSED  ] 1 test"
checks_done
