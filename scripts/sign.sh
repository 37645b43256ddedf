# Authenticode signing of the release's files with osslsigncode, when a certificate is given:
#   BRISEL3_SIGN_PKCS12     the PKCS#12 file (certificate and private key)
#   BRISEL3_SIGN_PASSWORD   its password (handed to osslsigncode on its standard input, never
#                           on a command line)
#   BRISEL3_SIGN_TIMESTAMP  optional: the URL of an RFC 3161 time-stamp server
# Sourced by scripts/package.sh: defines sign FILE (in place; nothing without a certificate)
# and sign_uninstaller (the command makensis signs the uninstaller with, empty without one).
# Run as "bash scripts/sign.sh FILE" it signs that file.

sign() {  # sign FILE
  [ -n "${BRISEL3_SIGN_PKCS12:-}" ] || return 0
  local file=$1
  rm -f "$file.signed"
  printf '%s' "${BRISEL3_SIGN_PASSWORD:-}" |
    osslsigncode sign -pkcs12 "$BRISEL3_SIGN_PKCS12" -readpass - -h sha256 -n Brisel3 \
      ${BRISEL3_SIGN_TIMESTAMP:+-ts "$BRISEL3_SIGN_TIMESTAMP"} -in "$file" -out "$file.signed" >/dev/null ||
    { echo "sign: signing $file failed" >&2; rm -f "$file.signed"; return 1; }
  mv "$file.signed" "$file"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  sign "$1"
  exit
fi

sign_uninstaller=
if [ -n "${BRISEL3_SIGN_PKCS12:-}" ]; then
  [ -f "$BRISEL3_SIGN_PKCS12" ] || { echo "sign: $BRISEL3_SIGN_PKCS12 (BRISEL3_SIGN_PKCS12) not found" >&2; exit 1; }
  sign_uninstaller="bash $(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sign.sh"
  echo "== Signing with $BRISEL3_SIGN_PKCS12${BRISEL3_SIGN_TIMESTAMP:+, time stamps from $BRISEL3_SIGN_TIMESTAMP}"
else
  echo "== Unsigned build: no certificate given (BRISEL3_SIGN_PKCS12, BRISEL3_SIGN_PASSWORD)"
fi
