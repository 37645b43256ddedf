#!/usr/bin/env bash
# Registration of both bitnesses side by side, read back with reg.exe in both registry views,
# and creation by ProgID from script clients of each bitness; the event source below HKLM,
# whose message file names every registered DLL.
# Usage: registration_test.sh DLL32 DLL64   (Linux paths; WINEPREFIX set by the caller)
# Leaves the prefix's registration of the class as it found it.
set -uo pipefail
dll32=$1
dll64=$2
for dll in "$dll32" "$dll64"; do
  if [ ! -f "$dll" ]; then
    echo "skipped: $dll is not built (build both trees for the side-by-side test)"
    exit 77
  fi
done
wine32=/usr/bin/wine
wine64=/usr/lib/wine/wine64
export WINEDEBUG=-all

clsid='{7B61AA78-594A-48B3-A8C5-6AC8012409E7}'
libid='{91D44626-7B46-4DCB-815A-6CCACE9BB3C8}'
iid='{7CB9C4DE-FC22-46EC-B6E7-192D510615F7}'
progid='PBrisel3.CBrisel3'
marshaler='{00020424-0000-0000-C000-000000000046}'
class_key="HKCR\\CLSID\\$clsid"
typelib_key="HKCR\\TypeLib\\$libid"
interface_key="HKCR\\Interface\\$iid"
event_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Ekro'

source "$(dirname "${BASH_SOURCE[0]}")/../harness/checks.sh"

# Value of a registry value ("" = default value) in view 32 or 64, or <absent>.
value() {  # value KEY NAME VIEW
  local out line
  if [ -z "$2" ]; then
    out=$("$wine32" reg query "$1" /ve /reg:"$3" </dev/null 2>/dev/null) || { echo '<absent>'; return; }
  else
    out=$("$wine32" reg query "$1" /v "$2" /reg:"$3" </dev/null 2>/dev/null) || { echo '<absent>'; return; }
  fi
  line=$(printf '%s\n' "$out" | tr -d '\r' | grep -m1 -E '    REG_[A-Z_]+( |$)') || { echo '<absent>'; return; }
  printf '%s' "$line" | sed -E 's/^.*    REG_[A-Z_]+( {4}|$)//'
}

# Type and data of a value, as reg.exe prints them ("REG_DWORD 0x1"), or <absent>.
typed_value() {  # typed_value KEY NAME VIEW
  local out line
  out=$("$wine32" reg query "$1" /v "$2" /reg:"$3" </dev/null 2>/dev/null) || { echo '<absent>'; return; }
  line=$(printf '%s\n' "$out" | tr -d '\r' | grep -m1 -E '    REG_[A-Z_]+( |$)') || { echo '<absent>'; return; }
  printf '%s' "$line" | sed -E 's/^.*    (REG_[A-Z_]+)( {4}|$)/\1 /'
}

# The event source: its message file list and types, the same in both views (HKLM\SYSTEM is
# not redirected).
check_event_source() {  # check_event_source "PATH[;PATH]"
  for v in 32 64; do
    check "view $v: event message file" "$(typed_value "$event_key" EventMessageFile $v)" "REG_EXPAND_SZ $1"
    check "view $v: event types" "$(typed_value "$event_key" TypesSupported $v)" "REG_DWORD 0x1"
  done
}

key_state() {  # key_state KEY VIEW -> present|absent
  if "$wine32" reg query "$1" /reg:"$2" </dev/null >/dev/null 2>&1; then echo present; else echo absent; fi
}

# Wine maps the Linux root to drive Z:.
winpath() { local p; p=$(realpath "$1"); printf 'Z:%s' "${p//\//\\}"; }

regsvr() {  # regsvr 32|64 [/u] DLL -> exit code
  local loader=$wine32
  [ "$1" = 64 ] && loader=$wine64
  shift
  "$loader" regsvr32 /s "$@" </dev/null >/dev/null 2>&1
  echo $?
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
client_vbs="$tmp/client.vbs"
printf '%s\r\n' \
  'On Error Resume Next' \
  'Set o = CreateObject("PBrisel3.CBrisel3")' \
  'If Err.Number <> 0 Then' \
  '  WScript.Echo "create failed " & Err.Number' \
  '  WScript.Quit 1' \
  'End If' \
  'o.SetProjectName "Proj"' \
  'o.Report' \
  'WScript.Echo "report " & Err.Number & "|" & Err.Source & "|" & Err.Description' > "$client_vbs"
client_win=$(winpath "$client_vbs")

# What a script client of one bitness gets: the failure of Report before Init when the class
# is usable, "create failed 429" when it is not registered.
client() {  # client 32|64
  local loader=$wine32
  [ "$1" = 64 ] && loader=$wine64
  "$loader" cscript //nologo "$client_win" </dev/null 2>/dev/null | tr -d '\r'
}
usable='report 91|PBrisel3|Object variable or With block variable not set'
not_registered='create failed 429'

path32=$(winpath "$dll32")
path64=$(winpath "$dll64")

# What was registered before, to restore at the end.
before32=$(value "$class_key\\InprocServer32" "" 32)
before64=$(value "$class_key\\InprocServer32" "" 64)
restore() {
  regsvr 32 /u "$dll32" >/dev/null
  regsvr 64 /u "$dll64" >/dev/null
  [ "$before32" != '<absent>' ] && "$wine32" regsvr32 /s "$before32" </dev/null >/dev/null 2>&1
  [ "$before64" != '<absent>' ] && "$wine64" regsvr32 /s "$before64" </dev/null >/dev/null 2>&1
}
trap 'restore; rm -rf "$tmp"' EXIT

# Start from nothing registered.
regsvr 32 /u "$dll32" >/dev/null
regsvr 64 /u "$dll64" >/dev/null

# Class entries of one view.
check_class() {  # check_class VIEW PATH
  check "view $1: class key" "$(value "$class_key" "" "$1")" "$progid"
  check "view $1: InprocServer32" "$(value "$class_key\\InprocServer32" "" "$1")" "$2"
  check "view $1: ThreadingModel" "$(value "$class_key\\InprocServer32" ThreadingModel "$1")" Apartment
  check "view $1: ProgID" "$(value "$class_key\\ProgID" "" "$1")" "$progid"
  check "view $1: TypeLib" "$(value "$class_key\\TypeLib" "" "$1")" "$libid"
}
check_shared() {  # ProgID and Interface entries, seen in both views
  for v in 32 64; do
    check "view $v: ProgID key CLSID" "$(value "HKCR\\$progid\\CLSID" "" $v)" "$clsid"
    check "view $v: interface name" "$(value "$interface_key" "" $v)" "_CBrisel3"
    check "view $v: interface proxy/stub" "$(value "$interface_key\\ProxyStubClsid32" "" $v)" "$marshaler"
    check "view $v: interface type library" "$(value "$interface_key\\TypeLib" "" $v)" "$libid"
    check "view $v: interface type library version" "$(value "$interface_key\\TypeLib" Version $v)" "1.0"
    check "view $v: type library help directory" "$(value "$typelib_key\\1.0\\HELPDIR" "" $v)" ""
  done
}

echo "== register 32-bit"
check "regsvr32 (32-bit)" "$(regsvr 32 "$dll32")" 0
check_class 32 "$path32"
check "view 64: no class key" "$(key_state "$class_key" 64)" absent
check_shared
check "type library win32" "$(value "$typelib_key\\1.0\\0\\win32" "" 32)" "$path32"
check "type library win64" "$(key_state "$typelib_key\\1.0\\0\\win64" 32)" absent
check_event_source "$path32"
check "32-bit client" "$(client 32)" "$usable"
check "64-bit client" "$(client 64)" "$not_registered"
check "regsvr32 again (32-bit)" "$(regsvr 32 "$dll32")" 0
check_event_source "$path32"

echo "== register 64-bit beside it"
check "regsvr32 (64-bit)" "$(regsvr 64 "$dll64")" 0
check_class 32 "$path32"
check_class 64 "$path64"
check_shared
check "type library win32" "$(value "$typelib_key\\1.0\\0\\win32" "" 64)" "$path32"
check "type library win64" "$(value "$typelib_key\\1.0\\0\\win64" "" 64)" "$path64"
check_event_source "$path32;$path64"
check "32-bit client" "$(client 32)" "$usable"
check "64-bit client" "$(client 64)" "$usable"
# Only the public class is registered.
all=$(for v in 32 64; do for k in "$class_key" "HKCR\\$progid" "$typelib_key" "$interface_key"; do
        "$wine32" reg query "$k" /s /reg:$v </dev/null 2>/dev/null; done; done)
check "no entry names a private class" "$(printf '%s' "$all" | grep -c -i -E 'CStackElement|CRegSettings')" 0
for name in CStackElement CRegSettings; do
  check "no ProgID PBrisel3.$name" "$(key_state "HKCR\\PBrisel3.$name" 64)" absent
done

echo "== unregister 32-bit, 64-bit stays usable"
check "regsvr32 /u (32-bit)" "$(regsvr 32 /u "$dll32")" 0
check "view 32: class key gone" "$(key_state "$class_key" 32)" absent
check_class 64 "$path64"
check_shared
check "type library win32 gone" "$(key_state "$typelib_key\\1.0\\0\\win32" 64)" absent
check "type library win64 kept" "$(value "$typelib_key\\1.0\\0\\win64" "" 64)" "$path64"
check_event_source "$path64"
check "32-bit client" "$(client 32)" "$not_registered"
check "64-bit client" "$(client 64)" "$usable"

echo "== register 32-bit again, unregister 64-bit, 32-bit stays usable"
check "regsvr32 (32-bit)" "$(regsvr 32 "$dll32")" 0
check_event_source "$path64;$path32"
check "regsvr32 /u (64-bit)" "$(regsvr 64 /u "$dll64")" 0
check "view 64: class key gone" "$(key_state "$class_key" 64)" absent
check_class 32 "$path32"
check_shared
check "type library win64 gone" "$(key_state "$typelib_key\\1.0\\0\\win64" 32)" absent
check "type library win32 kept" "$(value "$typelib_key\\1.0\\0\\win32" "" 32)" "$path32"
check_event_source "$path32"
check "32-bit client" "$(client 32)" "$usable"
check "64-bit client" "$(client 64)" "$not_registered"

echo "== unregister the last one: nothing remains"
check "regsvr32 /u (32-bit)" "$(regsvr 32 /u "$dll32")" 0
for v in 32 64; do
  for k in "$class_key" "HKCR\\$progid" "$typelib_key" "$interface_key"; do
    check "view $v: $k gone" "$(key_state "$k" $v)" absent
  done
  check "view $v: event source gone" "$(key_state "$event_key" $v)" absent
done
check "32-bit client" "$(client 32)" "$not_registered"
check "64-bit client" "$(client 64)" "$not_registered"
check "regsvr32 /u with nothing registered (32-bit)" "$(regsvr 32 /u "$dll32")" 0
check "regsvr32 /u with nothing registered (64-bit)" "$(regsvr 64 /u "$dll64")" 0

echo "== a message file list that names another DLL keeps it"
"$wine32" reg add "$event_key" /v EventMessageFile /t REG_EXPAND_SZ /d 'C:\other\Messages.dll' /f </dev/null >/dev/null 2>&1
check "regsvr32 (32-bit)" "$(regsvr 32 "$dll32")" 0
check_event_source "C:\other\Messages.dll;$path32"
check "regsvr32 /u (32-bit)" "$(regsvr 32 /u "$dll32")" 0
check_event_source "C:\other\Messages.dll"
"$wine32" reg delete "$event_key" /f </dev/null >/dev/null 2>&1
check "event source removed by hand" "$(key_state "$event_key" 64)" absent

checks_done
