#!/usr/bin/env bash
# Links that lead nowhere at the log's, the lock file's and the folder's names, made on the
# Linux side (the Windows calls of the platform here neither make nor remove such links): a
# fresh process's write fails with a clear number, and once the link is removed it succeeds.
#   dangling_link_test.sh WINE_LOADER LOG_TEST_HELPER
set -euo pipefail
loader=$1
helper=$2
source "$(dirname "$0")/../harness/checks.sh"
base="$WINEPREFIX/drive_c/brisel3-dangling.$$"
trap 'rm -rf "$base"' EXIT
rm -rf "$base"
mkdir -p "$base/Ekro 6"
windows="C:\\brisel3-dangling.$$\\Ekro 6\\ekro.log"

# Prints the helper's outcome: "ok" or "error N".
append() {
  local out
  if out=$("$loader" "$helper" append "$1" '{none}' "$2" 2>&1 </dev/null); then
    echo ok
  else
    grep -o 'error [0-9]*' <<<"$out" || echo "failed: $out"
  fi
}

# A link into a folder that does not exist leads nowhere; one to a missing file of an existing
# folder does too, until something creates that file.
ln -s /nonexistent-brisel3/ekro.log "$base/Ekro 6/ekro.log"
check "link at the log's name" "$(append "$windows" first)" "error 75"
rm "$base/Ekro 6/ekro.log"
check "write after the link is removed" "$(append "$windows" first)" "ok"
check "log after it" "$(cat "$base/Ekro 6/ekro.log")" "$(printf 'first\r')"

for target in /nonexistent-brisel3/lock "$base/made-through-the-link"; do
  rm "$base/Ekro 6/ekro.log.lock"
  ln -s "$target" "$base/Ekro 6/ekro.log.lock"
  # This platform renames a link's target, not the link, so the link cannot be set aside.
  check "link at the lock file's name to $target" "$(append "$windows" lost)" "error 75"
  check "nothing made through it" "$(ls "$base")" "Ekro 6"
  rm "$base/Ekro 6/ekro.log.lock"
  check "write after that link is removed" "$(append "$windows" second)" "ok"
done
check "log after them" "$(cat "$base/Ekro 6/ekro.log")" "$(printf 'first\r\nsecond\r\nsecond\r')"

rm -rf "$base/Ekro 6"
ln -s /nonexistent-brisel3 "$base/Ekro 6"
check "link at the folder's name" "$(append "$windows" third)" "error 76"
rm "$base/Ekro 6"
check "nothing made where it pointed" "$(ls "$base"; [ -e /nonexistent-brisel3 ] && echo "made: /nonexistent-brisel3")" ""
checks_done
