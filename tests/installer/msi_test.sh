#!/usr/bin/env bash
# The Windows Installer packages: their tables (the DLL's File row carries its version and
# language; the product's version, the DLL's and the release's one number agree; the components
# both packages hold are the same rows in both, 32-bit), then under Wine's msiexec, in a fresh
# 64-bit prefix of its own (the x64 package through the 64-bit loader): each package's registry, view by view, equal key for
# key and value for value to what regsvr32 writes for the same DLL at the same place, alone and
# beside the other bitness; clients of both bitnesses creating the class by ProgID and
# reporting; the event source, exact value by value (the message file list names the DLLs in
# the order their packages were installed, and keeps the path of the package removed first
# until the other goes or is repaired); the uninstall entries; a repair that restores a deleted
# DLL; a package of the next version (built here, with a DLL that differs by a byte) that
# replaces the installed one in place; both packages installed and removed in either order,
# the other one working until it goes (the shared components counted by Windows Installer with
# a client for each product), and at the end no key and no file.
# Usage: msi_test.sh DIST_DIR DEMO_CLIENT_32 DEMO_CLIENT_64 PREFIX
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(realpath "$1")
client32=$(realpath "$2")
client64=$(realpath "$3")
prefix=$(realpath -m "$4")
msi86=$(ls "$dist"/Brisel3-*-x86.msi 2>/dev/null | head -n 1)
msi64=$(ls "$dist"/Brisel3-*-x64.msi 2>/dev/null | head -n 1)
for f in "$msi86" "$msi64" "$client32" "$client64" "${msi86%.msi}.zip" "${msi64%.msi}.zip"; do
  [ -f "$f" ] || { echo "msi_test: $f is missing (run scripts/package.sh)"; exit 1; }
done
version=$(basename "$msi86" | sed 's/^Brisel3-\(.*\)-x86\.msi$/\1/')

source "$(dirname "${BASH_SOURCE[0]}")/wine_registry.sh"
test_prefix "$prefix"
share_progid_between_views

source "$(dirname "${BASH_SOURCE[0]}")/../harness/checks.sh"

# The release's one version number, as the build reads it.
release=$(release_version)
# The file version of a PE file's fixed version information (VS_FIXEDFILEINFO), a.b.c.d.
pe_file_version() {  # pe_file_version FILE
  local at
  at=$(LC_ALL=C grep -obUaP '\xBD\x04\xEF\xFE' "$1" | head -n 1 | cut -d: -f1)
  [ -n "$at" ] || { echo "<no version resource>"; return; }
  od -An -tu2 -j $((at + 8)) -N 8 "$1" | awk '{ print $2 "." $1 "." $4 "." $3 }'
}
# Makes a DLL one of another version: its fixed file and product versions and its version
# strings (OLD and NEW of one length) say NEW.
set_pe_version() {  # set_pe_version FILE OLD NEW
  local at a b c d bytes= w ch pattern
  at=$(LC_ALL=C grep -obUaP '\xBD\x04\xEF\xFE' "$1" | head -n 1 | cut -d: -f1)
  IFS=. read -r a b c d <<<"$3"
  for w in "$b" "$a" "$d" "$c"; do bytes+=$(printf '\\x%02x\\x%02x' $((w & 255)) $((w >> 8))); done
  printf "$bytes$bytes" | dd of="$1" bs=1 seek=$((at + 8)) conv=notrunc status=none
  pattern=
  for ((w = 0; w < ${#2}; w++)); do
    ch=${2:w:1}
    [ "$ch" = . ] && ch='\.'
    pattern+="$ch\\x00"
  done
  for at in $(LC_ALL=C grep -obUaP "$pattern" "$1" | cut -d: -f1); do
    printf '%s' "$3" | iconv -t UTF-16LE | dd of="$1" bs=1 seek="$at" conv=notrunc status=none
  done
}
# A table of a package as tab-separated rows, without its three heading lines.
table() { msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4 | sort; }  # table MSI TABLE
# The GUID in Windows Installer's packed form, as its registry keys name it.
packed_guid() {  # packed_guid {GUID}
  local g=${1//[\{\}-]/} out= i
  for i in 7 6 5 4 3 2 1 0 11 10 9 8 15 14 13 12; do out+=${g:i:1}; done
  for ((i = 16; i < 32; i += 2)); do out+=${g:i+1:1}${g:i:1}; done
  echo "$out"
}
# The components that both packages hold, as "ID GUID" lines.
shared_components=$(table "$msi86" Component | awk -F'\t' '$1 == "Brisel3RegistrationShared" || $1 == "Brisel3EventSource" { print $1, $2 }')
# Windows Installer's clients of the shared components: "COMPONENT|PRODUCT|KEY PATH" lines, the
# product by its packed code.
installer_components='HKLM\Software\Microsoft\Windows\CurrentVersion\Installer\UserData\S-1-5-18\Components'
component_clients() {
  local id guid
  while read -r id guid; do
    "$wine32" reg query "$installer_components\\$(packed_guid "$guid")" /reg:64 </dev/null 2>/dev/null | tr -d '\r' \
      | sed -n "s/^    \([0-9A-F]\{32\}\)    REG_SZ    \(.*\)$/$id|\1|\2/p"
  done <<<"$shared_components"
  true
}
# What component_clients shows with the given packages installed.
clients_of() {  # clients_of MSI...
  local m id guid product path
  for m in "$@"; do
    product=$(packed_guid "$(table "$m" Property | awk -F'\t' '$1 == "ProductCode" { print $2 }')")
    while read -r id guid; do
      case $id in
        Brisel3RegistrationShared) path="02:\\Software\\Classes\\$progid\\CLSID\\" ;;
        Brisel3EventSource) path="02:\\${event_key#HKLM\\}\\EventMessageFile" ;;
      esac
      echo "$id|$product|$path"
    done <<<"$shared_components"
  done | sort
}

dir86="$prefix/drive_c/Program Files (x86)/Brisel3"
dir64="$prefix/drive_c/Program Files/Brisel3"
dll86_win='C:\Program Files (x86)\Brisel3\bin\Brisel3.dll'
dll64_win='C:\Program Files\Brisel3\bin\Brisel3.dll'
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# msiexec of the package's bitness; the exit code.
msi() {  # msi x86|x64 ARGS...
  local loader=$wine32
  [ "$1" = x64 ] && loader=$wine64
  shift
  "$loader" msiexec "$@" </dev/null >/dev/null 2>&1
  echo $?
}
# The uninstall entries of Brisel3 products in one view, as "DisplayName|DisplayVersion".
products() {  # products VIEW
  "$wine32" reg query "$uninstall" /s /reg:"$1" </dev/null 2>/dev/null | tr -d '\r' | awk '
    /^HKEY_/ { if (name != "") print name "|" ver; name = ""; ver = "" }
    $1 == "DisplayName" && $3 ~ /^Brisel3/ { name = substr($0, index($0, $3)) }
    $1 == "DisplayVersion" { ver = $3 }
    END { if (name != "") print name "|" ver }' | sort
}
entry_value() {  # entry_value VIEW NAME -> that value of the view's Brisel3 entry
  "$wine32" reg query "$uninstall" /s /reg:"$1" </dev/null 2>/dev/null | tr -d '\r' | awk -v want="$2" '
    function flush() { if (brisel3 && found) print value; brisel3 = 0; found = 0 }
    /^HKEY_/ { flush() }
    $1 == "DisplayName" && $3 ~ /^Brisel3/ { brisel3 = 1 }
    $1 == want { found = 1; value = $0; sub(/^ +[^ ]+ +REG_[A-Z_]+    /, "", value) }
    END { flush() }'
}
# Both views; with a view given, without its interface keys. The platform's type-library
# registration writes a dual interface's keys into both views, but a package writes only its
# own bitness's view (a 32-bit package cannot reach the 64-bit one): so a package alone is
# compared without the other view's interface keys, and both packages together with all.
both_views() {  # both_views [VIEW_WITHOUT_INTERFACE]
  local v
  for v in 32 64; do
    echo "== view $v"
    if [ "${1:-}" = $v ]; then machine_keys $v | grep -v -F "Interface\\$iid"; else machine_keys $v; fi
  done
}
# The event source's key and values as both views show it (dump_tree's lines), or absent.
event_source() {
  local v
  for v in 32 64; do
    echo "== view $v"
    dump_tree "$event_key" $v | sort
  done
}
# event_source's text for the source with its message file list replaced by LIST.
event_listing() {  # event_listing LIST
  local list=${1//\\/\\\\}
  sed "s/^\(value .*|EventMessageFile|REG_EXPAND_SZ|\).*/\1${list//\//\\/}/" <<<"$events_both"
}
event_log='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application'
regsvr() {  # regsvr 32|64 [/u] DLL
  local loader=$wine32 exe='C:\windows\syswow64\regsvr32.exe'
  [ "$1" = 64 ] && loader=$wine64 exe='C:\windows\system32\regsvr32.exe'
  shift
  "$loader" "$exe" /s "$@" </dev/null >/dev/null 2>&1
}

echo "== what regsvr32 writes for the DLLs at the packages' places"
empty=$(both_views)
check "fresh prefix: no registration" "$(both_views | grep -c '^key\|^value')" 0
events_none=$(event_source)
check "fresh prefix: no event source" "$(grep -c '^key\|^value' <<<"$events_none")" 0
# A machine's Application log holds other sources, which a removal leaves alone (Wine's
# msiexec also removes a parent key that a removal leaves empty: Wine's own is).
neighbour="$event_log\\OtherSource"
"$wine32" reg add "$neighbour" /v EventMessageFile /t REG_EXPAND_SZ /d 'C:\windows\system32\kernel32.dll' /f </dev/null >/dev/null 2>&1
check "another event source" "$(key_state "$neighbour" 64)" present
mkdir -p "$tmp/zip86" "$tmp/zip64"
(cd "$tmp/zip86" && cmake -E tar xf "${msi86%.msi}.zip")
(cd "$tmp/zip64" && cmake -E tar xf "${msi64%.msi}.zip")
zipdll86=$(ls "$tmp"/zip86/*/bin/Brisel3.dll)
zipdll64=$(ls "$tmp"/zip64/*/bin/Brisel3.dll)
mkdir -p "$dir86/bin" "$dir64/bin"
cp "$zipdll86" "$dir86/bin/"
cp "$zipdll64" "$dir64/bin/"
regsvr 32 "$dll86_win"
only86=$(both_views 64)
events_86=$(event_source)
regsvr 64 "$dll64_win"
both=$(both_views)
events_both=$(event_source)
regsvr 32 /u "$dll86_win"
only64=$(both_views 32)
events_64=$(event_source)
regsvr 64 /u "$dll64_win"
check "regsvr32 /u of both: nothing left" "$(both_views)" "$empty"
check "regsvr32 /u of both: no event source" "$(event_source)" "$events_none"
check "reference: event source of both" "$(grep -c -F -x -e "value HKEY_LOCAL_MACHINE\\${event_key#HKLM\\}|EventMessageFile|REG_EXPAND_SZ|$dll86_win;$dll64_win" -e "value HKEY_LOCAL_MACHINE\\${event_key#HKLM\\}|TypesSupported|REG_DWORD|0x1" <<<"$events_both")" 4
check "reference: event source of the 32-bit DLL" "$(event_listing "$dll86_win")" "$events_86"
check "reference: event source of the 64-bit DLL" "$(event_listing "$dll64_win")" "$events_64"
rm -rf "$dir86" "$dir64"
check "reference of the 32-bit DLL names it" "$(grep -c -F "InprocServer32|(Default)|REG_SZ|$dll86_win" <<<"$only86")" 1

echo "== the packages' tables"
check "the release's version in the build" "$release" "$version"
for arch in x86 x64; do
  m=$msi86 dll=$zipdll86
  [ $arch = x64 ] && m=$msi64 dll=$zipdll64
  check "$arch: product version = the release's" "$(table "$m" Property | awk -F'\t' '$1 == "ProductVersion" { print $2 }')" "$release"
  check "$arch: the DLL's file version = the release's" "$(pe_file_version "$dll")" "$release.0"
  check "$arch: the DLL's File row: version and language (US English) of its version resource" \
    "$(table "$m" File | awk -F'\t' '$1 == "Brisel3Dll" { print $5 "|" $6 }')" "$(pe_file_version "$dll")|1033"
  check "$arch: no hash for the versioned DLL" "$(table "$m" MsiFileHash | grep -c '^Brisel3Dll')" 0
  check "$arch: the other files unversioned" "$(table "$m" File | awk -F'\t' '$1 != "Brisel3Dll" && ($5 != "" || $6 != "")' | wc -l)" 0
done
check "shared components: two" "$(wc -l <<<"$shared_components")" 2
# One component in both packages, as Windows Installer's component rules want: the same GUID,
# folder, attributes (4: 32-bit, a registry key path) and key path, and the same rows.
check "shared components: the same Component rows in both packages, 32-bit" \
  "$(table "$msi64" Component | grep -E '^(Brisel3RegistrationShared|Brisel3EventSource)'$'\t')" \
  "$(table "$msi86" Component | grep -E '^(Brisel3RegistrationShared|Brisel3EventSource)'$'\t' | awk -F'\t' '$4 == 4')"
check "shared components: the same Registry rows in both packages" \
  "$(table "$msi64" Registry | grep -E $'\t(Brisel3RegistrationShared|Brisel3EventSource)$')" \
  "$(table "$msi86" Registry | grep -E $'\t(Brisel3RegistrationShared|Brisel3EventSource)$')"
check "shared components: their rows (ProgID, type library, event source)" \
  "$(table "$msi86" Registry | grep -c -E $'\t(Brisel3RegistrationShared|Brisel3EventSource)$')" 7

echo "== install the x86 package"
check "msiexec /i x86 /qn" "$(msi x86 /i "$msi86" /qn)" 0
check "registry = regsvr32's (32-bit DLL)" "$(both_views 64)" "$only86"
check "event source = regsvr32's (32-bit DLL)" "$(event_source)" "$events_86"
check "installed DLL = the ZIP's" "$(cmp -s "$dir86/bin/Brisel3.dll" "$zipdll86" && echo same)" same
check "the ZIP's files" "$(files_of "$dir86")" "$(files_of "$(dirname "$(dirname "$zipdll86")")")"
check "no self-registration in the packages" "$(msiinfo export "$msi86" SelfReg 2>/dev/null | grep -c .)$(msiinfo export "$msi64" SelfReg 2>/dev/null | grep -c .)" "00"
check "32-bit client" "$(client 32)" "$client_ok"
check "uninstall entry" "$(products 32)" "Brisel3 $version (32-bit)|$version"
check "publisher" "$(entry_value 32 Publisher)" "$(source "$root/installer/release.conf"; echo "$PUBLISHER")"
check "help link" "$(entry_value 32 HelpLink)" 'C:\Program Files (x86)\Brisel3\docs\install.md'
check "install location" "$(entry_value 32 InstallLocation)" 'C:\Program Files (x86)\Brisel3\'
size=$(( ($(find "$dir86" -type f -printf '%s\n' | awk '{s += $1} END {print s}') + 1023) / 1024 ))
check "size (KB)" "$(entry_value 32 Size)" "$size"

echo "== install the x64 package beside it"
check "msiexec /i x64 /qn (64-bit msiexec)" "$(msi x64 /i "$msi64" /qn)" 0
check "registry = regsvr32's (both DLLs)" "$(both_views)" "$both"
check "event source = regsvr32's (x86 DLL, then x64 DLL)" "$(event_source)" "$events_both"
check "installed DLL = the ZIP's" "$(cmp -s "$dir64/bin/Brisel3.dll" "$zipdll64" && echo same)" same
check "32-bit client" "$(client 32)" "$client_ok"
check "64-bit client" "$(client 64)" "$client_ok"
check "uninstall entry" "$(products 64)" "Brisel3 $version (64-bit)|$version"
check "the shared components: one each, with both products as clients (32-bit key paths)" "$(component_clients | sort)" "$(clients_of "$msi86" "$msi64")"

echo "== repair restores a deleted DLL"
# What /fa does, through properties: Wine's msiexec does not implement /f on an installed product.
rm -f "$dir86/bin/Brisel3.dll" "$dir64/bin/Brisel3.dll"
check "repair x86 (REINSTALL=ALL REINSTALLMODE=a)" "$(msi x86 /i "$msi86" REINSTALL=ALL REINSTALLMODE=a /qn)" 0
check "event source: the repaired x86 DLL last, as regsvr32 again" "$(event_source)" "$(event_listing "$dll64_win;$dll86_win")"
check "repair x64 (REINSTALL=ALL REINSTALLMODE=a)" "$(msi x64 /i "$msi64" REINSTALL=ALL REINSTALLMODE=a /qn)" 0
check "event source: the repaired x64 DLL last" "$(event_source)" "$events_both"
check "32-bit DLL back" "$(cmp -s "$dir86/bin/Brisel3.dll" "$zipdll86" && echo same)" same
check "64-bit DLL back" "$(cmp -s "$dir64/bin/Brisel3.dll" "$zipdll64" && echo same)" same
check "registry as before" "$(both_views)" "$both"
check "32-bit client" "$(client 32)" "$client_ok"
check "64-bit client" "$(client 64)" "$client_ok"

echo "== the next version replaces the installed one in place"
# The same tree but for the DLL's version resource, which says the next version (the package
# takes its File row from it, and refuses a DLL of another version than its own), and one byte
# after the DLL's image (which the loader ignores), so that the new DLL can be told from the
# old one.
next=$(echo "$version" | awk -F. '{printf "%d.%d.%d", $1, $2, $3 + 1}')
for arch in x86 x64; do
  src=$tmp/zip86 && [ $arch = x64 ] && src=$tmp/zip64
  mkdir -p "$tmp/next-$arch"
  cp -r "$src"/*/ "$tmp/next-$arch/Brisel3-$next-$arch"
  printf '\0' >>"$tmp/next-$arch/Brisel3-$next-$arch/bin/Brisel3.dll"
  set_pe_version "$tmp/next-$arch/Brisel3-$next-$arch/bin/Brisel3.dll" "$version.0" "$next.0"
  bash "$root/scripts/msi.sh" $arch "$next" "$tmp/next-$arch/Brisel3-$next-$arch" \
    "$root/build/release-$arch/installer/Brisel3Registration.wxs" "$tmp/Brisel3-$next-$arch.msi" \
    || echo "FAIL building the $next package ($arch)"
  check "$arch $next: the DLL's File row" "$(table "$tmp/Brisel3-$next-$arch.msi" File | awk -F'\t' '$1 == "Brisel3Dll" { print $5 "|" $6 }')" "$next.0|1033"
done
check "msiexec /i x86 $next /qn" "$(msi x86 /i "$tmp/Brisel3-$next-x86.msi" /qn)" 0
check "one 32-bit product, the new one" "$(products 32)" "Brisel3 $next (32-bit)|$next"
check "event source: the new x86 DLL last" "$(event_source)" "$(event_listing "$dll64_win;$dll86_win")"
check "the new 32-bit DLL in place" "$(cmp -s "$dir86/bin/Brisel3.dll" "$tmp/next-x86/Brisel3-$next-x86/bin/Brisel3.dll" && echo same)" same
check "msiexec /i x64 $next /qn" "$(msi x64 /i "$tmp/Brisel3-$next-x64.msi" /qn)" 0
check "one 64-bit product, the new one" "$(products 64)" "Brisel3 $next (64-bit)|$next"
check "event source: the new x64 DLL last" "$(event_source)" "$events_both"
check "the new 64-bit DLL in place" "$(cmp -s "$dir64/bin/Brisel3.dll" "$tmp/next-x64/Brisel3-$next-x64/bin/Brisel3.dll" && echo same)" same
check "registry as before" "$(both_views)" "$both"
check "32-bit client" "$(client 32)" "$client_ok"
check "64-bit client" "$(client 64)" "$client_ok"

echo "== remove x86 first, then x64"
check "msiexec /x x86 /qn" "$(msi x86 /x "$tmp/Brisel3-$next-x86.msi" /qn)" 0
check "registry = regsvr32's of the 64-bit DLL alone" "$(both_views 32)" "$only64"
# The event source's component stays with the x64 package, untouched: its list keeps the
# removed x86 DLL's path before the x64 DLL's, which the event log still finds.
check "event source kept, the x64 DLL still listed" "$(event_source)" "$events_both"
check "x86 folder gone" "$(files_of "$dir86")" "<no folder>"
check "the shared components: the x64 product their one client" "$(component_clients | sort)" "$(clients_of "$tmp/Brisel3-$next-x64.msi")"
check "64-bit client" "$(client 64)" "$client_ok"
check "repair x64 with its machine entries (REINSTALL=ALL REINSTALLMODE=m)" \
  "$(msi x64 /i "$tmp/Brisel3-$next-x64.msi" REINSTALL=ALL REINSTALLMODE=m /qn)" 0
check "event source = regsvr32's of the 64-bit DLL alone" "$(event_source)" "$events_64"
check "registry = regsvr32's of the 64-bit DLL alone" "$(both_views 32)" "$only64"
check "msiexec /x x64 /qn" "$(msi x64 /x "$tmp/Brisel3-$next-x64.msi" /qn)" 0
check "no registration" "$(both_views)" "$empty"
check "the shared components: no client" "$(component_clients)" ""
check "no event source" "$(event_source)" "$events_none"
check "x64 folder gone" "$(files_of "$dir64")" "<no folder>"
check "no product (32)" "$(products 32)" ""
check "no product (64)" "$(products 64)" ""

echo "== both again, x64 first, and x64 removed first"
check "msiexec /i x64 /qn" "$(msi x64 /i "$msi64" /qn)" 0
check "registry = regsvr32's (64-bit DLL)" "$(both_views 32)" "$only64"
check "event source = regsvr32's (64-bit DLL)" "$(event_source)" "$events_64"
check "the shared components: the x64 product their one client" "$(component_clients | sort)" "$(clients_of "$msi64")"
check "64-bit client" "$(client 64)" "$client_ok"
check "msiexec /i x86 /qn" "$(msi x86 /i "$msi86" /qn)" 0
check "registry = regsvr32's (both DLLs)" "$(both_views)" "$both"
check "event source: x64 DLL, then x86 DLL" "$(event_source)" "$(event_listing "$dll64_win;$dll86_win")"
check "msiexec /x x64 /qn" "$(msi x64 /x "$msi64" /qn)" 0
check "registry = regsvr32's of the 32-bit DLL alone" "$(both_views 64)" "$only86"
check "event source kept, the x86 DLL still listed" "$(event_source)" "$(event_listing "$dll64_win;$dll86_win")"
check "the shared components: the x86 product their one client" "$(component_clients | sort)" "$(clients_of "$msi86")"
check "32-bit client" "$(client 32)" "$client_ok"
check "msiexec /x x86 /qn" "$(msi x86 /x "$msi86" /qn)" 0
check "no registration" "$(both_views)" "$empty"
check "the shared components: no client" "$(component_clients)" ""
check "no event source" "$(event_source)" "$events_none"
check "the other event source kept" "$(key_state "$neighbour" 64)" present
check "no product (32)" "$(products 32)" ""
check "no product (64)" "$(products 64)" ""
check "no library file in the prefix" "$(cd "$prefix/drive_c" && find . -iname 'brisel3*' -o -iname 'pbrisel3*' | sort)" ""

checks_done
