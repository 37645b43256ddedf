#!/usr/bin/env bash
# A signed release: a throwaway self-signed certificate made here (openssl, as PKCS#12 with a
# password), scripts/package.sh run with it into a folder of its own (reusing the release
# trees), then osslsigncode verify, against that certificate as the only trusted root, on each
# signed file: both DLLs (in the ZIPs), the setup program, its uninstaller (as installed) and
# both MSI packages. The signed DLLs still register and run under Wine, in a prefix of its own.
# Usage: signing_test.sh OUT_DIR DEMO_CLIENT_32 DEMO_CLIENT_64 PREFIX
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(realpath -m "$1")
client32=$(realpath "$2")
client64=$(realpath "$3")
prefix=$(realpath -m "$4")
source "$root/tests/harness/checks.sh"
tmp=$(mktemp -d)
trap 'WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1; rm -rf "$tmp"' EXIT

echo "== a throwaway certificate"
(umask 077 && cd "$tmp" &&
  openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Brisel3 test signer" \
    -keyout key.pem -out cert.pem >/dev/null 2>&1 &&
  openssl pkcs12 -export -inkey key.pem -in cert.pem -out cert.p12 -passout pass:throwaway-secret) \
  || { echo "signing_test: openssl failed"; exit 1; }

echo "== the signed release"
rm -rf "$out"
BRISEL3_DIST=$out BRISEL3_SIGN_PKCS12=$tmp/cert.p12 BRISEL3_SIGN_PASSWORD=throwaway-secret \
  bash "$root/scripts/package.sh" >"$tmp/package.log" 2>&1 || { tail -n 30 "$tmp/package.log"; exit 1; }
check "package.sh says it signs" "$(grep -c '^== Signing with' "$tmp/package.log")" 1
check "the password is on no command line it printed" "$(grep -c throwaway-secret "$tmp/package.log")" 0

verify() {  # verify FILE -> "ok" or osslsigncode's complaint
  local log
  log=$(osslsigncode verify -CAfile "$tmp/cert.pem" -in "$1" 2>&1)
  if [ $? -eq 0 ] && grep -q '^Signature verification: ok' <<<"$log" && ! grep -qi mismatch <<<"$log"; then
    echo ok
  else
    grep -i -m3 -E 'mismatch|fail|error|no signature' <<<"$log"
  fi
}
for arch in x86 x64; do
  mkdir -p "$tmp/$arch"
  (cd "$tmp/$arch" && cmake -E tar xf "$out"/Brisel3-*-$arch.zip)
  check "$arch DLL signed" "$(verify "$tmp/$arch"/*/bin/Brisel3.dll)" ok
  check "$arch MSI signed" "$(verify "$out"/Brisel3-*-$arch.msi)" ok
done
check "setup program signed" "$(verify "$out/Brisel3-setup.exe")" ok

echo "== under Wine: the uninstaller, and the signed DLLs register and run"
source "$root/tests/installer/wine_registry.sh"
fresh_prefix "$prefix"
"$wine32" "$out/Brisel3-setup.exe" /S /AllUsers </dev/null >/dev/null 2>&1
check "setup /S /AllUsers" "$?" 0
check "uninstaller signed" "$(verify "$prefix/drive_c/Program Files/Brisel3/uninstall.exe")" ok
check "installed 32-bit DLL = the signed one" \
      "$(cmp -s "$prefix/drive_c/Program Files/Brisel3/x86/Brisel3.dll" "$tmp"/x86/*/bin/Brisel3.dll && echo same)" same
check "32-bit client" "$(client 32)" "$client_ok"
check "64-bit client" "$(client 64)" "$client_ok"
"$wine64" 'C:\windows\system32\regsvr32.exe' /s /u 'C:\Program Files\Brisel3\x64\Brisel3.dll' </dev/null >/dev/null 2>&1
check "regsvr32 /u of the signed 64-bit DLL" "$?" 0
"$wine64" 'C:\windows\system32\regsvr32.exe' /s 'C:\Program Files\Brisel3\x64\Brisel3.dll' </dev/null >/dev/null 2>&1
check "regsvr32 of the signed 64-bit DLL" "$?" 0
check "64-bit client" "$(client 64)" "$client_ok"

checks_done
