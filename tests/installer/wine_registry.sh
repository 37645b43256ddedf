# Sourced by the installation tests, which set root, tmp, client32 and client64: a fresh
# prefix, the library's keys, registry dumps, file lists and a client run under Wine.

# A new prefix for the script, with no server of an earlier run (it would outlive its folder)
# and a persistent server of its own; sets WINEPREFIX, wine32 and wine64. The script stops the
# server when it ends.
fresh_prefix() {  # fresh_prefix PREFIX
  export WINEPREFIX=$1 WINEDEBUG=-all
  wineserver -k </dev/null >/dev/null 2>&1
  rm -rf "$1"
  bash "$root/scripts/wine-prefix.sh" "$1" headless >/dev/null || exit 1
  wine32=wine
  wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
  wineserver -p </dev/null >/dev/null 2>&1
}

# A fresh prefix and a scratch folder $tmp, both cleaned up when the test exits however it ends
# (the prefix is named before the trap, so that the trap never stops another prefix's server).
test_prefix() {  # test_prefix PREFIX
  export WINEPREFIX=$1 WINEDEBUG=-all
  tmp=$(mktemp -d)
  trap 'wineserver -k </dev/null >/dev/null 2>&1; rm -rf "$tmp"' EXIT
  fresh_prefix "$1"
}

# A command line run by the cmd of a loader (wine or wine64), its exit code in full: Wine hands
# only a program's low 8 bits to Linux.
exit_code_of() {  # exit_code_of LOADER COMMAND_LINE -> exit code
  printf '@%s\r\n@echo exit=%%ERRORLEVEL%%\r\n' "$2" >"$tmp/exit-code.bat"
  "$1" cmd /c "$(winepath -w "$tmp/exit-code.bat" 2>/dev/null)" </dev/null 2>/dev/null | tr -d '\r' | sed -n 's/^exit=//p'
}

clsid='{7B61AA78-594A-48B3-A8C5-6AC8012409E7}'
libid='{91D44626-7B46-4DCB-815A-6CCACE9BB3C8}'
iid='{7CB9C4DE-FC22-46EC-B6E7-192D510615F7}'
progid='PBrisel3.CBrisel3'

# Windows (7 and later) keeps one HKLM\Software\Classes\<ProgID> key for both registry views,
# so the 32-bit component that both packages hold writes, from the x64 package too, the key
# that 64-bit clients read. Wine 8 shares only AppID, Protocols and TypeLib so (each a registry
# link in Software\Classes\Wow6432Node to the key of the 64-bit view); a 64-bit process that
# names the 32-bit view creates any other new key there, where the 64-bit view does not look.
# The prefix gets the same link for the ProgID, so that the views behave as on Windows.
share_progid_between_views() {  # after fresh_prefix
  wineserver -k </dev/null >/dev/null 2>&1
  printf '\n[Software\\\\Classes\\\\Wow6432Node\\\\%s] 0\n#link\n"SymbolicLinkValue"=hex(6):%s\n' "$progid" \
    "$(printf '%s' "\\Registry\\Machine\\Software\\Classes\\$progid" | iconv -t UTF-16LE | od -An -tx1 -v | tr -s ' \n' ' ' | sed 's/^ //; s/ $//; s/ /,/g')" \
    >>"$WINEPREFIX/system.reg"
  wineserver -p </dev/null >/dev/null 2>&1
}

# A registry tree as sorted lines "key PATH" and "value PATH|NAME|TYPE|DATA", PATH below the
# classes root (Software\Classes\ and a Wow6432Node\ folder taken off), or "absent KEY".
dump_tree() {  # dump_tree KEY VIEW
  local out line path=
  out=$("$wine32" reg query "$1" /s /reg:"$2" </dev/null 2>/dev/null | tr -d '\r') || { echo "absent $1"; return; }
  while IFS= read -r line; do
    if [[ $line == HKEY_* ]]; then
      path=${line#*\\Software\\Classes\\}
      path=${path#Wow6432Node\\}
      echo "key $path"
    elif [[ $line =~ ^\ {4}(.+)\ {4}(REG_[A-Z_]+)(\ {4}(.*))?$ ]]; then
      echo "value $path|${BASH_REMATCH[1]}|${BASH_REMATCH[2]}|${BASH_REMATCH[4]}"
    fi
  done <<<"$out"
}
# The four trees of a registration below the machine's classes, as one registry view shows them.
machine_keys() {  # machine_keys VIEW
  local k
  for k in "CLSID\\$clsid" "Interface\\$iid" "TypeLib\\$libid" "$progid"; do
    dump_tree "HKLM\\Software\\Classes\\$k" "$1"
  done | sort
}
key_state() {  # key_state KEY VIEW -> present|absent
  if "$wine32" reg query "$1" /reg:"$2" </dev/null >/dev/null 2>&1; then echo present; else echo absent; fi
}
# The event source's message file list as the given view sees it, or <absent>.
event_key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Ekro'
event_files() {  # event_files VIEW
  local out line
  out=$("$wine32" reg query "$event_key" /v EventMessageFile /reg:"$1" </dev/null 2>/dev/null) || { echo '<absent>'; return; }
  line=$(printf '%s\n' "$out" | tr -d '\r' | grep -m1 -E '    REG_EXPAND_SZ    ') || { echo '<absent>'; return; }
  printf '%s' "${line#*REG_EXPAND_SZ    }"
}
files_of() { if [ -d "$1" ]; then (cd "$1" && find . -type f | sort); else echo "<no folder>"; fi; }
# A restart of the prefix, as a machine's: what waits for the restart is done now.
restart() { "$wine64" wineboot -r </dev/null >/dev/null 2>&1; }
# The release's one version number, as the build reads it from project() in CMakeLists.txt.
release_version() { sed -n 's/^project(Brisel3 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"; }
# Run from its folder, the uninstaller leaves its own file and the folder to a hidden command
# prompt that deletes them once it has ended: waits up to a minute for the folder and that
# prompt's script to go, and prints what is left.
settled() {  # settled DIR
  local temp_dir="$WINEPREFIX/drive_c/users/$(id -un)/Temp"
  for _ in $(seq 600); do
    [ ! -e "$1" ] && [ -z "$(ls "$temp_dir" 2>/dev/null | grep -i '\.cmd$')" ] && break
    sleep 0.1
  done
  { files_of "$1"; ls "$temp_dir" 2>/dev/null | grep -i '\.cmd$'; } | tr '\n' ' '
}

# demo_client of one bitness creates the class by ProgID; error 53 travels three procedures
# and is reported: the client reads its box, waits for the marker, presses OK.
client() {  # client 32|64 -> the box's source line and the exit code
  local exe=$client32 run=$tmp/client$1 pid status
  [ "$1" = 64 ] && exe=$client64
  rm -rf "$run"
  mkdir -p "$run"
  (cd "$run" && exec "$wine32" "$exe" --auto </dev/null >"$run/out" 2>/dev/null) &
  pid=$!
  for _ in $(seq 600); do
    [ -e "$run/box-open" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  touch "$run/screenshot-done"
  wait "$pid"
  status=$?
  echo "$(tr -d '\r' <"$run/out" | grep -m1 '^Source: ') exit $status"
}
client_ok='Source: DemoSettings (demo_client) exit 0'
