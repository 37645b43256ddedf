#!/usr/bin/env bash
# The setup program and the Windows Installer packages on one machine, under Wine in a fresh
# 64-bit prefix of its own, in every order: both packages then the setup program, the setup
# program then the packages, one bitness of each, and removals in each order. An installation
# for all users by the setup program and a package never stand side by side: the second one
# refuses (setup program: exit 4; package: 1603, its launch condition) and changes nothing, so
# no installer returns success while leaving a bitness unregistered that is still listed as
# installed. A per-user installation stands beside the packages, and each removal leaves the
# other as it was. After every step a client of each bitness creates PBrisel3.CBrisel3 exactly
# while a per-machine installation of that bitness remains (Wine's COM reads the machine's
# classes only: the per-user installation is checked through its registry contents).
# Exit codes are read in full inside Wine, through a batch file.
# Usage: mixed_installers_test.sh DIST_DIR DEMO_CLIENT_32 DEMO_CLIENT_64 PREFIX
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(realpath "$1")
setup=$dist/Brisel3-setup.exe
client32=$(realpath "$2")
client64=$(realpath "$3")
prefix=$(realpath -m "$4")
msi86=$(ls "$dist"/Brisel3-*-x86.msi 2>/dev/null | head -n 1)
msi64=$(ls "$dist"/Brisel3-*-x64.msi 2>/dev/null | head -n 1)
for f in "$setup" "$msi86" "$msi64" "$client32" "$client64"; do
  [ -f "$f" ] || { echo "mixed_installers_test: $f is missing (run scripts/package.sh)"; exit 1; }
done

source "$(dirname "${BASH_SOURCE[0]}")/wine_registry.sh"
test_prefix "$prefix"
share_progid_between_views
source "$(dirname "${BASH_SOURCE[0]}")/../harness/checks.sh"

user=$(id -un)
setup_dir="$prefix/drive_c/Program Files/Brisel3"
user_dir="$prefix/drive_c/users/$user/AppData/Local/Programs/Brisel3"
msi86_dir="$prefix/drive_c/Program Files (x86)/Brisel3"
uninstall='Software\Microsoft\Windows\CurrentVersion\Uninstall'

# A command line run by the 64-bit cmd, its exit code in full.
run() { exit_code_of "$wine64" "$1"; }  # run COMMAND_LINE -> exit code
setup() { run "\"$(winepath -w "$setup" 2>/dev/null)\" $*"; }
# msiexec of the package's bitness.
msiexec() {  # msiexec x86|x64 ARGS...
  local exe='C:\windows\syswow64\msiexec.exe'
  [ "$1" = x64 ] && exe='C:\windows\system32\msiexec.exe'
  shift
  run "$exe $*"
}
msi_path() { winepath -w "$1" 2>/dev/null; }
# The quiet uninstall command of a setup-program entry, run as it is written.
quiet_uninstall() {  # quiet_uninstall HKLM|HKCU ENTRY -> exit code
  local line
  line=$("$wine32" reg query "$1\\$uninstall\\$2" /v QuietUninstallString /reg:32 </dev/null 2>/dev/null | tr -d '\r' |
         sed -n 's/^    QuietUninstallString    REG_SZ    //p')
  [ -n "$line" ] || { echo "no entry $1 $2"; return; }
  run "$line"
}

# Which installations are listed: the uninstall entries of Brisel3 in both views and hives,
# as "HIVE VIEW KEY|DisplayName".
listed() {
  local hive v
  for hive in HKLM HKCU; do
    for v in 32 64; do
      "$wine32" reg query "$hive\\$uninstall" /s /reg:$v </dev/null 2>/dev/null | tr -d '\r' | awk -v where="$hive $v" '
        /^HKEY_/ { key = $0; sub(/.*\\/, "", key) }
        $1 == "DisplayName" && $3 ~ /^Brisel3/ { print where " " key "|" substr($0, index($0, $3)) }'
    done
  done | sed 's/ {[0-9A-F-]*}|/ <product>|/' | sort -u
}
# Everything a step could change: the entries, the classes of both views in both hives, the
# event source, and the files of the installation folders.
state() {
  local v
  listed
  for v in 32 64; do
    echo "== view $v"
    machine_keys $v
    dump_tree "HKCU\\Software\\Classes\\CLSID\\$clsid" $v
    dump_tree "HKCU\\Software\\Classes\\Wow6432Node\\CLSID\\$clsid" 64
    dump_tree "$event_key" $v
  done
  for d in "$setup_dir" "$user_dir" "$msi86_dir"; do
    echo "== $d"
    files_of "$d"
  done
}
# Whether a client of one bitness creates the class: "creates", or the failure it prints.
creates() {  # creates 32|64
  local out
  out=$(client "$1")
  if [ "$out" = "$client_ok" ]; then
    echo creates
  else
    tr -d '\r' <"$tmp/client$1/out" | grep -m1 -o 'Cannot create [^:]*: HRESULT 0x[0-9A-Fa-f]*' || echo "$out"
  fi
}
# The ProgID is shared by the bitnesses: with the other bitness installed it is found and the
# class is not registered (REGDB_E_CLASSNOTREG); with nothing installed it is not (CO_E_CLASSSTRING).
absent='Cannot create PBrisel3.CBrisel3: HRESULT 0x80040154'
nothing='Cannot create PBrisel3.CBrisel3: HRESULT 0x800401F3'
clients() {  # clients WHEN EXPECTED_32 EXPECTED_64
  check "$1: 32-bit client" "$(creates 32)" "$2"
  check "$1: 64-bit client" "$(creates 64)" "$3"
}
setup_entry() { printf 'HKLM 32 %s|Brisel3 %s%s' "$1" "$version" "$2"; }
version=$(basename "$msi86" | sed 's/^Brisel3-\(.*\)-x86\.msi$/\1/')
msi_entry86="HKLM 32 <product>|Brisel3 $version (32-bit)"
msi_entry64="HKLM 64 <product>|Brisel3 $version (64-bit)"
user_entry="HKCU 32 Brisel3|Brisel3 $version
HKCU 64 Brisel3|Brisel3 $version"

echo "== fresh prefix"
check "nothing listed" "$(listed)" ""
empty_machine=$(machine_keys 32; machine_keys 64)
clients "fresh" "$nothing" "$nothing"

echo "== both packages, then the setup program for all users: refused, nothing changed"
check "msiexec /i x86" "$(msiexec x86 /i "\"$(msi_path "$msi86")\"" /qn)" 0
check "msiexec /i x64" "$(msiexec x64 /i "\"$(msi_path "$msi64")\"" /qn)" 0
check "listed: both packages" "$(listed)" "$(printf '%s\n' "$msi_entry86" "$msi_entry64" | sort)"
before=$(state)
for args in "/S /AllUsers" "/S /AllUsers /Bits=32" "/S /AllUsers /Bits=64" "/S" "/S /AllUsers /D=C:\\Brisel3"; do
  check "setup $args" "$(setup "$args")" 4
  check "setup $args: nothing changed" "$(state)" "$before"
done
clients "both packages" creates creates

echo "== the setup program for the current user beside the packages, removed first"
machine_before=$(machine_keys 32; machine_keys 64)
check "setup /S /CurrentUser" "$(setup /S /CurrentUser)" 0
check "listed: both packages and the per-user installation" "$(listed)" \
      "$(printf '%s\n' "$msi_entry86" "$msi_entry64" "$user_entry" | sort)"
check "the machine's classes untouched" "$(machine_keys 32; machine_keys 64)" "$machine_before"
check "per-user class of the 64-bit view" "$(dump_tree "HKCU\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" 64 | grep -c -F '\x64\Brisel3.dll')" 1
clients "packages and per-user" creates creates
# Run in its own folder, the uninstaller cannot move itself out under Wine: it and the folder
# go at the restart, and it says so (3010).
check "per-user uninstall (its entry's quiet command)" "$(quiet_uninstall HKCU Brisel3)" 3010
restart
check "after the restart: as before the per-user installation" "$(state)" "$before"
clients "per-user removed" creates creates

echo "== the per-user installation again, the packages removed first"
check "setup /S /CurrentUser" "$(setup /S /CurrentUser)" 0
user_keys() {
  dump_tree "HKCU\\Software\\Classes\\CLSID\\$clsid" 64
  dump_tree "HKCU\\Software\\Classes\\Wow6432Node\\CLSID\\$clsid" 64
  dump_tree "HKCU\\Software\\Classes\\TypeLib\\$libid" 64
  dump_tree "HKCU\\Software\\Classes\\$progid" 64
}
with_user=$(user_keys)
check "per-user keys: both classes" "$(grep -c 'InprocServer32|(Default)|' <<<"$with_user")" 2
check "msiexec /x x64" "$(msiexec x64 /x "\"$(msi_path "$msi64")\"" /qn)" 0
# (The 64-bit client would use the per-user class on Windows; Wine's COM does not read it.)
check "x64 package removed: 32-bit client" "$(creates 32)" creates
check "msiexec /x x86" "$(msiexec x86 /x "\"$(msi_path "$msi86")\"" /qn)" 0
check "listed: the per-user installation" "$(listed)" "$user_entry"
check "per-user keys kept" "$(user_keys)" "$with_user"
check "no machine classes" "$(machine_keys 32; machine_keys 64)" "$empty_machine"
check "per-user files kept" "$(files_of "$user_dir" | grep -c 'Brisel3.dll$')" 2
check "per-user uninstall" "$(quiet_uninstall HKCU Brisel3)" 3010
restart
check "nothing listed" "$(listed)" ""
empty=$(state)

echo "== the setup program for all users, then the packages: refused, nothing changed"
check "setup /S /AllUsers" "$(setup /S /AllUsers)" 0
check "listed: the setup installation" "$(listed)" "$(setup_entry Brisel3 "")"
clients "setup" creates creates
before=$(state)
check "msiexec /i x86" "$(msiexec x86 /i "\"$(msi_path "$msi86")\"" /qn)" 1603
check "msiexec /i x86: nothing changed" "$(state)" "$before"
check "msiexec /i x64" "$(msiexec x64 /i "\"$(msi_path "$msi64")\"" /qn)" 1603
check "msiexec /i x64: nothing changed" "$(state)" "$before"
clients "setup, packages refused" creates creates
check "setup uninstall (its entry's quiet command)" "$(quiet_uninstall HKLM Brisel3)" 3010
clients "setup removed" "$nothing" "$nothing"
restart
check "after the restart: nothing left" "$(state)" "$empty"

echo "== one bitness of each: the 32-bit setup installation, then the x64 package"
check "setup /S /AllUsers /Bits=32" "$(setup /S /AllUsers /Bits=32)" 0
check "listed: the 32-bit setup installation" "$(listed)" "$(setup_entry Brisel3-x86 " (32-bit)")"
before=$(state)
check "msiexec /i x64" "$(msiexec x64 /i "\"$(msi_path "$msi64")\"" /qn)" 1603
check "msiexec /i x64: nothing changed" "$(state)" "$before"
check "msiexec /i x86" "$(msiexec x86 /i "\"$(msi_path "$msi86")\"" /qn)" 1603
check "msiexec /i x86: nothing changed" "$(state)" "$before"
clients "32-bit setup" creates "$absent"
check "setup uninstall" "$(quiet_uninstall HKLM Brisel3-x86)" 3010
restart
check "after the restart: nothing left" "$(state)" "$empty"

echo "== the x86 package, then the 64-bit setup installation: refused; then the package removed"
check "msiexec /i x86" "$(msiexec x86 /i "\"$(msi_path "$msi86")\"" /qn)" 0
before=$(state)
check "setup /S /AllUsers /Bits=64" "$(setup /S /AllUsers /Bits=64)" 4
check "setup /S /AllUsers /Bits=64: nothing changed" "$(state)" "$before"
clients "x86 package" creates "$absent"
check "msiexec /x x86" "$(msiexec x86 /x "\"$(msi_path "$msi86")\"" /qn)" 0
check "nothing left" "$(state)" "$empty"

echo "== the packages after the setup installation is gone, the setup program after the packages"
check "setup /S /AllUsers" "$(setup /S /AllUsers)" 0
check "setup uninstall" "$(quiet_uninstall HKLM Brisel3)" 3010
restart
check "msiexec /i x64" "$(msiexec x64 /i "\"$(msi_path "$msi64")\"" /qn)" 0
check "msiexec /i x86" "$(msiexec x86 /i "\"$(msi_path "$msi86")\"" /qn)" 0
clients "both packages" creates creates
check "msiexec /x x86" "$(msiexec x86 /x "\"$(msi_path "$msi86")\"" /qn)" 0
check "setup /S /AllUsers beside the x64 package" "$(setup /S /AllUsers)" 4
clients "x64 package" "$absent" creates
check "msiexec /x x64" "$(msiexec x64 /x "\"$(msi_path "$msi64")\"" /qn)" 0
check "setup /S /AllUsers" "$(setup /S /AllUsers)" 0
clients "setup" creates creates
check "setup uninstall" "$(quiet_uninstall HKLM Brisel3)" 3010
restart
check "nothing left" "$(state)" "$empty"
check "no library file in the prefix" "$(cd "$prefix/drive_c" && find . -iname 'brisel3*' -o -iname 'pbrisel3*' | sort)" ""

checks_done
