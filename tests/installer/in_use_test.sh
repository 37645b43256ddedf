#!/usr/bin/env bash
# The installer while programs have the DLLs loaded, under Wine in a fresh 64-bit prefix of its
# own: a client of each bitness holds its DLL (its report box open) while a setup program of the
# next build (built here, DLLs that differ by a byte) installs over the installation; it exits
# 3010, the replacements are pending in PendingFileRenameOperations, and after a restart of
# the prefix (wineboot -r) the new DLLs are in place and work. Then an uninstall while both
# are held: 3010, the removals pending, and after a restart nothing left. Also the exit code of
# contradicting switches, the uninstall entry's fields, its commands run as they are written
# (they return when the work is done, with the real exit code), and every quoting of _?=.
# Usage: in_use_test.sh DIST_DIR DEMO_CLIENT_32 DEMO_CLIENT_64 PREFIX
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(realpath "$1")
setup=$dist/Brisel3-setup.exe
client32=$(realpath "$2")
client64=$(realpath "$3")
prefix=$(realpath -m "$4")
for f in "$setup" "$client32" "$client64" "$dist/stage/files.nsh"; do
  [ -f "$f" ] || { echo "in_use_test: $f is missing (run scripts/package.sh)"; exit 1; }
done

source "$(dirname "${BASH_SOURCE[0]}")/wine_registry.sh"
test_prefix "$prefix"

source "$(dirname "${BASH_SOURCE[0]}")/../harness/checks.sh"
source "$root/installer/release.conf"

machine_dir="$prefix/drive_c/Program Files/Brisel3"
machine_win='C:\Program Files\Brisel3'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brisel3'
pending_key='HKLM\System\CurrentControlSet\Control\Session Manager'

# A program's exit code in full, through cmd: Wine hands only its low 8 bits to Linux.
run() {  # run EXE ARGS... -> exit code
  local exe
  exe=$(winepath -w "$1" 2>/dev/null)
  shift
  exit_code_of "$wine32" "\"$exe\" $*"
}
# The pending operations, one per line, as "FROM -> TO" (TO empty for a removal), sorted.
pending() {
  "$wine32" reg query "$pending_key" /v PendingFileRenameOperations </dev/null 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *PendingFileRenameOperations *REG_MULTI_SZ *//p' | sed 's/\\0/\n/g' |
    awk 'NR % 2 == 1 { from = $0; next } { print from " -> " $0 }' | sed 's/^\\??\\//; s/-> !\?\\??\\/-> /' |
    grep -v '^ -> $' | sort
}
entry() {  # entry NAME -> the value of the uninstall entry
  "$wine32" reg query "$uninstall_key" /v "$1" /reg:32 </dev/null 2>/dev/null | tr -d '\r' |
    sed -n "s/^    $1    REG_[A-Z_]*    //p"
}
# A client that holds its DLL: it opens its report box and waits for the marker.
hold() {  # hold 32|64: starts the client, returns when its box is open
  local exe=$client32 run=$tmp/hold$1
  [ "$1" = 64 ] && exe=$client64
  rm -rf "$run"
  mkdir -p "$run"
  (cd "$run" && "$wine32" "$exe" --auto </dev/null >"$run/out" 2>/dev/null; echo $? >"$run/status") &
  for _ in $(seq 300); do
    [ -e "$run/box-open" ] && return
    sleep 0.1
  done
  echo "FAIL the $1-bit client did not open its box"
}
release() {  # release 32|64 -> the client's exit code
  local run=$tmp/hold$1
  touch "$run/screenshot-done"
  for _ in $(seq 600); do
    [ -s "$run/status" ] && break
    sleep 0.1
  done
  cat "$run/status" 2>/dev/null || echo "still running"
}
same() { if cmp -s "$1" "$2"; then echo same; else echo differs; fi; }

version=$(release_version)
echo "== the setup program's version resource"
check "product version" "$(strings -el "$setup" | grep -A1 -x ProductVersion | tail -n 1)" "$version"
check "file version" "$(strings -el "$setup" | grep -A1 -x FileVersion | tail -n 1)" "$version"
check "company" "$(strings -el "$setup" | grep -A1 -x CompanyName | tail -n 1)" "$PUBLISHER"

echo "== contradicting switches"
check "setup /S /AllUsers /CurrentUser" "$(run "$setup" /S /AllUsers /CurrentUser)" 2
check "nothing installed" "$(files_of "$machine_dir")" "<no folder>"

echo "== install, the uninstall entry"
check "setup /S /AllUsers" "$(run "$setup" /S /AllUsers)" 0
check "publisher" "$(entry Publisher)" "$PUBLISHER"
check "help link" "$(entry HelpLink)" "$machine_win\\docs\\install.md"
check "display icon" "$(entry DisplayIcon)" "\"$machine_win\\uninstall.exe\",0"
size=$(( $(find "$machine_dir" -type f -printf '%s\n' | awk '{s += $1} END {print s}') / 1024 ))
check "estimated size (KB)" "$(( $(entry EstimatedSize) ))" "$size"
check "no pending operation" "$(pending)" ""

echo "== the next build, while clients hold both DLLs"
# The staged files of this build but for one byte after each DLL's image (the loader ignores it).
cp -r "$dist/stage" "$tmp/stage"
for arch in x86 x64; do printf '\0' >>"$tmp/stage/$arch/Brisel3.dll"; done
makensis -V1 -DVERSION="$version" -DPUBLISHER="$PUBLISHER" -DSTAGE="$tmp/stage" -DOUTFILE="$tmp/next-setup.exe" \
  "$root/installer/Brisel3.nsi" >/dev/null || echo "FAIL building the next setup program"
hold 32
hold 64
check "setup /S /AllUsers while in use" "$(run "$tmp/next-setup.exe" /S /AllUsers)" 3010
check "pending replacements" "$(pending)" \
      "$(printf '%s\n' "$machine_win\\x64\\Brisel3.dll.new -> $machine_win\\x64\\Brisel3.dll" \
                       "$machine_win\\x86\\Brisel3.dll.new -> $machine_win\\x86\\Brisel3.dll" | sort)"
check "old 32-bit DLL still there" "$(same "$machine_dir/x86/Brisel3.dll" "$dist/stage/x86/Brisel3.dll")" same
check "32-bit client" "$(release 32)" 0
check "64-bit client" "$(release 64)" 0
restart
check "after the restart: nothing pending" "$(pending)" ""
check "new 32-bit DLL in place" "$(same "$machine_dir/x86/Brisel3.dll" "$tmp/stage/x86/Brisel3.dll")" same
check "new 64-bit DLL in place" "$(same "$machine_dir/x64/Brisel3.dll" "$tmp/stage/x64/Brisel3.dll")" same
check "no file left over" "$(files_of "$machine_dir" | grep -c '\.new$')" 0
check "32-bit client" "$(client 32)" "$client_ok"
check "64-bit client" "$(client 64)" "$client_ok"

echo "== uninstall while clients hold both DLLs"
hold 32
hold 64
cp "$machine_dir/uninstall.exe" "$tmp/uninstall.exe"
printf '@echo off\r\nfor %%%%I in ("%s") do echo %%%%~sI\r\n' "$machine_win" >"$tmp/short.bat"
short=$("$wine32" cmd /c "$tmp/short.bat" </dev/null 2>/dev/null | tr -d '\r')
# A folder that is no installation is refused (exit 2, nothing removed).
check "uninstall /S _?=<not an installation>" "$(run "$tmp/uninstall.exe" /S "_?=C:\Program Files")" 2
check "nothing removed" "$(key_state "$uninstall_key" 32)" present
check "uninstall /S while in use" "$(run "$tmp/uninstall.exe" /S "_?=$short")" 3010
check "registration gone" "$(machine_keys 32; machine_keys 64)" \
      "$(for v in 32 64; do for k in "CLSID\\$clsid" "Interface\\$iid" "TypeLib\\$libid" "$progid"; do
           echo "absent HKLM\\Software\\Classes\\$k"; done | sort; done)"
check "pending removals" "$(pending)" \
      "$(printf '%s\n' "$short\\x64\\Brisel3.dll -> " "$short\\x86\\Brisel3.dll -> " \
                       "$short\\x64\\ -> " "$short\\x86\\ -> " "$short\\ -> " | sort)"
check "only the held DLLs left" "$(files_of "$machine_dir")" "$(printf './x64/Brisel3.dll\n./x86/Brisel3.dll')"
check "32-bit client" "$(release 32)" 0
check "64-bit client" "$(release 64)" 0
restart
check "after the restart: nothing pending" "$(pending)" ""
check "after the restart: no folder" "$(files_of "$machine_dir")" "<no folder>"
check "no uninstall entry" "$(key_state "$uninstall_key" 32)" absent

echo "== the entry's commands, run as they are written"
# The uninstaller runs in place and returns when it is done. Run from the folder it removes, it
# moves itself out of it where Windows allows that; Wine does not let a running program be
# renamed, so here its file and the folder are left: a hidden command prompt deletes them once
# it has ended, and the restart should that fail, and it says so: 3010.
for name in QuietUninstallString "UninstallString+/S"; do
  check "setup /S /AllUsers" "$(run "$setup" /S /AllUsers)" 0
  line=$(entry "${name%+/S}")
  [ "$name" = "UninstallString+/S" ] && line="$line /S"
  check "$name" "$line" "\"$machine_win\\uninstall.exe\" /S"
  check "$name: exit code" "$(exit_code_of "$wine32" "$line")" 3010
  check "$name: done when it returns: nothing but the uninstaller itself" \
        "$(files_of "$machine_dir" | grep -v -x -e './uninstall.exe' -e '<no folder>')" ""
  check "$name: registration gone" "$(machine_keys 32; machine_keys 64)" \
        "$(for v in 32 64; do for k in "CLSID\\$clsid" "Interface\\$iid" "TypeLib\\$libid" "$progid"; do
             echo "absent HKLM\\Software\\Classes\\$k"; done | sort; done)"
  check "$name: entry gone" "$(key_state "$uninstall_key" 32)" absent
  check "$name: pending, the uninstaller and its folder" "$(pending)" \
        "$(printf '%s\n' "$machine_win\\uninstall.exe -> " "$machine_win\\ -> " | sort)"
  check "$name: once it has ended, the folder and the script gone (no restart)" "$(settled "$machine_dir")" "<no folder> "
  restart
  check "$name: after the restart: nothing pending" "$(pending)" ""
  check "$name: after the restart: no folder" "$(files_of "$machine_dir")" "<no folder>"
done

echo "== every quoting of _?="
# A copy of the uninstaller outside the folder removes it at once and returns 0, whichever way
# the folder after _?= is written; what names no installation folder gives 2 and removes nothing.
long=$machine_win
for form in "_?=$long" "\"_?=$long\"" "_?=\"$long\"" "_?=$short" "\"_?=$short\"" "_?=$long\\"; do
  check "setup /S /AllUsers" "$(run "$setup" /S /AllUsers)" 0
  cp "$machine_dir/uninstall.exe" "$tmp/uninstall.exe"
  check "uninstall /S $form" "$(run "$tmp/uninstall.exe" /S "$form")" 0
  check "uninstall /S $form: no folder when it returns" "$(files_of "$machine_dir")" "<no folder>"
  check "uninstall /S $form: entry gone" "$(key_state "$uninstall_key" 32)" absent
  check "uninstall /S $form: nothing pending" "$(pending)" ""
done
check "setup /S /AllUsers" "$(run "$setup" /S /AllUsers)" 0
cp "$machine_dir/uninstall.exe" "$tmp/uninstall.exe"
installed=$(files_of "$machine_dir")
for form in "_?=" "\"_?=\"" "_?=\"\"" "_?=C:\\Program \"Files\"\\Brisel3" "_?=C:\\nowhere" "\"_?=C:\\nowhere\""; do
  check "uninstall /S $form" "$(run "$tmp/uninstall.exe" /S "$form")" 2
  check "uninstall /S $form: nothing removed" "$(files_of "$machine_dir")" "$installed"
  check "uninstall /S $form: entry kept" "$(key_state "$uninstall_key" 32)" present
done
# Without _?=, a copy elsewhere is not in an installation folder.
check "uninstall /S from elsewhere, without _?=" "$(run "$tmp/uninstall.exe" /S)" 2
check "nothing removed" "$(files_of "$machine_dir")" "$installed"
check "uninstall /S $short (the last)" "$(run "$tmp/uninstall.exe" /S "_?=$short")" 0
check "no folder" "$(files_of "$machine_dir")" "<no folder>"

checks_done
