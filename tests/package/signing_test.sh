#!/usr/bin/env bash
# Signed releases, one for each way of giving the key. A throwaway self-signed certificate made
# here (openssl) serves as a PKCS#12 file with a password, and its key, imported (pkcs11-tool)
# into a throwaway SoftHSM2 token with a PIN, as a PKCS#11 key. First the settings that
# scripts/sign.sh refuses (partial, double, a PIN in the URI, a wrong PIN). Then, for each way,
# scripts/package.sh runs into a folder of its own (reusing the release trees) with osslsigncode
# behind a stand-in that records each call, so that the test sees the password or PIN on no
# command line and in no environment of osslsigncode; osslsigncode verify, against that
# certificate as the only trusted root, on each signed file: both DLLs (in the ZIPs), the setup
# program, its uninstaller (as installed) and both MSI packages. The signed DLLs still register
# and run under Wine, in a prefix of its own.
# Usage: signing_test.sh OUT_DIR DEMO_CLIENT_32 DEMO_CLIENT_64 PREFIX
#   OUT_DIR/pkcs12, OUT_DIR/token   the two releases; OUT_DIR/softhsm the token, while it runs
#   PREFIX/pkcs12, PREFIX/token     their Wine prefixes
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(realpath -m "$1")
client32=$(realpath "$2")
client64=$(realpath "$3")
prefix=$(realpath -m "$4")
source "$root/tests/harness/checks.sh"
tmp=$(mktemp -d)
hsm=$out/softhsm
trap 'for w in pkcs12 token; do WINEPREFIX=$prefix/$w wineserver -k </dev/null >/dev/null 2>&1; done; rm -rf "$tmp" "$hsm"' EXIT
# The caller's own signing settings take no part.
unset BRISEL3_SIGN_PKCS12 BRISEL3_SIGN_PKCS11_MODULE BRISEL3_SIGN_PKCS11_KEY BRISEL3_SIGN_CERT \
      BRISEL3_SIGN_PASSWORD BRISEL3_SIGN_TIMESTAMP
password=throwaway-secret
pin=throwaway-pin-4711
module=/usr/lib/softhsm/libsofthsm2.so
uri='pkcs11:token=brisel3-test;object=signer;type=private'

echo "== a throwaway certificate, as a PKCS#12 file and on a throwaway token"
(umask 077 && cd "$tmp" &&
  openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=Brisel3 test signer" \
    -keyout key.pem -out cert.pem >/dev/null 2>&1 &&
  openssl pkcs12 -export -inkey key.pem -in cert.pem -out cert.p12 -passout "pass:$password" &&
  openssl pkcs8 -topk8 -nocrypt -in key.pem -outform DER -out key.der) \
  || { echo "signing_test: openssl failed"; exit 1; }
rm -rf "$out"
WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1
rm -rf "$prefix"
# The token lives in a store of its own, never the machine's.
mkdir -p "$hsm/tokens" && chmod 700 "$hsm"
printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' "$hsm" >"$hsm/softhsm2.conf"
export SOFTHSM2_CONF=$hsm/softhsm2.conf
{ softhsm2-util --init-token --free --label brisel3-test --so-pin throwaway-so-pin --pin "$pin" &&
  pkcs11-tool --module "$module" --token-label brisel3-test --login --pin "$pin" \
    --write-object "$tmp/key.der" --type privkey --id 01 --label signer; } >"$tmp/token.log" 2>&1 \
  || { cat "$tmp/token.log"; echo "signing_test: the token could not be made"; exit 1; }
rm -f "$tmp/key.der"

echo "== settings that scripts/sign.sh refuses, the file left as it was"
probe=$tmp/probe.exe
cp "$client32" "$tmp/unsigned.exe"
p12=BRISEL3_SIGN_PKCS12=$tmp/cert.p12
mod=BRISEL3_SIGN_PKCS11_MODULE=$module
key=BRISEL3_SIGN_PKCS11_KEY=$uri
crt=BRISEL3_SIGN_CERT=$tmp/cert.pem
tok_names='BRISEL3_SIGN_PKCS11_MODULE, BRISEL3_SIGN_PKCS11_KEY and BRISEL3_SIGN_CERT'
refused=(
  "only the module|$mod|signing from a token needs BRISEL3_SIGN_PKCS11_KEY and BRISEL3_SIGN_CERT as well (BRISEL3_SIGN_PKCS11_MODULE set)"
  "key and certificate, no module|$key $crt|signing from a token needs BRISEL3_SIGN_PKCS11_MODULE as well (BRISEL3_SIGN_PKCS11_KEY and BRISEL3_SIGN_CERT set)"
  "only the certificate|$crt|signing from a token needs BRISEL3_SIGN_PKCS11_MODULE and BRISEL3_SIGN_PKCS11_KEY as well (BRISEL3_SIGN_CERT set)"
  "both ways|$p12 $mod $key $crt|both ways of signing are set (BRISEL3_SIGN_PKCS12 and $tok_names): give a PKCS#12 file or a token, not both"
  "a PKCS#12 file and a certificate|$p12 $crt|both ways of signing are set (BRISEL3_SIGN_PKCS12 and BRISEL3_SIGN_CERT): give a PKCS#12 file or a token, not both"
  "a key that is no URI|$mod BRISEL3_SIGN_PKCS11_KEY=signer $crt|BRISEL3_SIGN_PKCS11_KEY is not a pkcs11: URI"
  "a PIN in the URI|$mod $key;pin-value=$pin $crt|BRISEL3_SIGN_PKCS11_KEY holds a PIN; give it in BRISEL3_SIGN_PASSWORD instead"
  "no such module|BRISEL3_SIGN_PKCS11_MODULE=$tmp/none.so $key $crt|$tmp/none.so (BRISEL3_SIGN_PKCS11_MODULE) not found"
  "no such certificate|$mod $key BRISEL3_SIGN_CERT=$tmp/none.pem|$tmp/none.pem (BRISEL3_SIGN_CERT) not found"
  "no such PKCS#12 file|BRISEL3_SIGN_PKCS12=$tmp/none.p12|$tmp/none.p12 (BRISEL3_SIGN_PKCS12) not found"
)
for row in "${refused[@]}"; do
  IFS='|' read -r what vars message <<<"$row"
  read -ra vars <<<"$vars"
  cp "$tmp/unsigned.exe" "$probe"
  said=$(env "${vars[@]}" BRISEL3_SIGN_PASSWORD=$pin bash "$root/scripts/sign.sh" "$probe" 2>&1)
  check "refused: $what" "$? $said" "1 sign: $message"
  check "refused: $what: file as it was" "$(cmp -s "$probe" "$tmp/unsigned.exe" && ls "$probe"*)" "$probe"
done
cp "$tmp/unsigned.exe" "$probe"
said=$(env "$mod" "$key" "$crt" BRISEL3_SIGN_PASSWORD=wrong-pin bash "$root/scripts/sign.sh" "$probe" 2>&1)
check "a wrong PIN fails" "$? $(tail -n 1 <<<"$said")" "1 sign: signing $probe failed"
check "a wrong PIN: file as it was" "$(cmp -s "$probe" "$tmp/unsigned.exe" && ls "$probe"*)" "$probe"
said=$(env "$mod" BRISEL3_DIST="$tmp/refused" bash "$root/scripts/package.sh" 2>&1)
check "package.sh refuses a partial setting before it builds" \
      "$? $(tail -n 1 <<<"$said"), $([ -e "$tmp/refused" ] && echo "made $tmp/refused" || echo "nothing made")" \
      "1 sign: signing from a token needs BRISEL3_SIGN_PKCS11_KEY and BRISEL3_SIGN_CERT as well (BRISEL3_SIGN_PKCS11_MODULE set), nothing made"

verify() {  # verify FILE -> "ok" or osslsigncode's complaint
  local log
  log=$(osslsigncode verify -CAfile "$tmp/cert.pem" -in "$1" 2>&1)
  if [ $? -eq 0 ] && grep -q '^Signature verification: ok' <<<"$log" && ! grep -qi mismatch <<<"$log"; then
    echo ok
  else
    grep -i -m3 -E 'mismatch|fail|error|no signature' <<<"$log"
  fi
}
source "$root/tests/installer/wine_registry.sh"
real_osslsigncode=$(command -v osslsigncode)

for way in pkcs12 token; do
  if [ $way = pkcs12 ]; then
    secret=$password settings=("$p12")
  else
    secret=$pin settings=("$mod" "$key" "$crt")
  fi
  echo "== the release signed from $way"
  # The stand-in records every signing call's arguments and whether its environment holds the
  # secret, then runs osslsigncode with the same arguments and standard input.
  mkdir -p "$tmp/bin-$way"
  cat >"$tmp/bin-$way/osslsigncode" <<EOF
#!/bin/sh
if [ "\$1" = sign ]; then
  printf '%s\n' "\$*" >>"$tmp/calls-$way"
  if env | grep -q -F -e "$secret"; then echo "environment holds the secret" >>"$tmp/calls-$way"; fi
fi
exec "$real_osslsigncode" "\$@"
EOF
  chmod +x "$tmp/bin-$way/osslsigncode"
  dist=$out/$way
  env PATH="$tmp/bin-$way:$PATH" BRISEL3_DIST="$dist" "${settings[@]}" BRISEL3_SIGN_PASSWORD="$secret" \
    bash "$root/scripts/package.sh" >"$tmp/package-$way.log" 2>&1 || { tail -n 30 "$tmp/package-$way.log"; exit 1; }
  check "$way: package.sh says it signs" "$(grep -c '^== Signing with' "$tmp/package-$way.log")" 1
  check "$way: the secret is in nothing it printed" "$(grep -c -F -e "$secret" "$tmp/package-$way.log")" 0
  # Two DLLs, the setup program, its uninstaller and two MSI packages.
  check "$way: osslsigncode sign calls" "$(grep -c '^sign ' "$tmp/calls-$way")" 6
  check "$way: the secret on no osslsigncode command line" "$(grep -c -F -e "$secret" "$tmp/calls-$way")" 0
  check "$way: the secret in no osslsigncode environment" "$(grep -c '^environment' "$tmp/calls-$way")" 0

  for arch in x86 x64; do
    mkdir -p "$tmp/$way-$arch"
    (cd "$tmp/$way-$arch" && cmake -E tar xf "$dist"/Brisel3-*-$arch.zip)
    check "$way: $arch DLL signed" "$(verify "$tmp/$way-$arch"/*/bin/Brisel3.dll)" ok
    check "$way: $arch MSI signed" "$(verify "$dist"/Brisel3-*-$arch.msi)" ok
  done
  check "$way: setup program signed" "$(verify "$dist/Brisel3-setup.exe")" ok

  echo "== under Wine: the uninstaller, and the signed DLLs register and run"
  fresh_prefix "$prefix/$way"
  "$wine32" "$dist/Brisel3-setup.exe" /S /AllUsers </dev/null >/dev/null 2>&1
  check "$way: setup /S /AllUsers" "$?" 0
  installed=$WINEPREFIX/drive_c/Program\ Files/Brisel3
  check "$way: uninstaller signed" "$(verify "$installed/uninstall.exe")" ok
  check "$way: installed 32-bit DLL = the signed one" \
        "$(cmp -s "$installed/x86/Brisel3.dll" "$tmp/$way-x86"/*/bin/Brisel3.dll && echo same)" same
  check "$way: 32-bit client" "$(client 32)" "$client_ok"
  check "$way: 64-bit client" "$(client 64)" "$client_ok"
  "$wine64" 'C:\windows\system32\regsvr32.exe' /s /u 'C:\Program Files\Brisel3\x64\Brisel3.dll' </dev/null >/dev/null 2>&1
  check "$way: regsvr32 /u of the signed 64-bit DLL" "$?" 0
  "$wine64" 'C:\windows\system32\regsvr32.exe' /s 'C:\Program Files\Brisel3\x64\Brisel3.dll' </dev/null >/dev/null 2>&1
  check "$way: regsvr32 of the signed 64-bit DLL" "$?" 0
  check "$way: 64-bit client" "$(client 64)" "$client_ok"
  wineserver -k </dev/null >/dev/null 2>&1
done

checks_done
