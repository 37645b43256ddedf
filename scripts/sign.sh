# Authenticode signing of the release's files with osslsigncode, when a key is given, in one of
# two ways:
#   from a file     BRISEL3_SIGN_PKCS12          the PKCS#12 file (certificate and private key)
#   from a token    BRISEL3_SIGN_PKCS11_MODULE   the PKCS#11 module of the token, HSM or service
#                   BRISEL3_SIGN_PKCS11_KEY      the private key, a pkcs11: URI (no PIN in it)
#                   BRISEL3_SIGN_CERT            the certificate and its chain (PEM)
#   BRISEL3_SIGN_PASSWORD   the file's password or the token's PIN: written to a pipe that
#                           osslsigncode reads as its password file, never on a command line,
#                           and taken out of osslsigncode's environment
#   BRISEL3_SIGN_TIMESTAMP  optional: the URL of an RFC 3161 time-stamp server
# Sourced by scripts/package.sh: checks the settings (a partial or double one ends the build in
# one line that names the variables), then defines sign FILE (in place; nothing without a key)
# and sign_uninstaller (the command makensis signs the uninstaller with, empty without one).
# Run as "bash scripts/sign.sh FILE" it checks the settings and signs that file.

# Names as "A", "A and B", "A, B and C".
sign_names() { local IFS=,; local s="$*"; s=${s//,/, }; [ $# -lt 2 ] || s="${s%, *} and ${s##*, }"; printf '%s' "$s"; }

# The way of signing the environment gives: sign_way is pkcs12, pkcs11 or empty. Prints the
# one-line complaint and returns 1 when the settings are partial, double or name no file.
sign_settings() {
  local v missing=() token=()
  for v in BRISEL3_SIGN_PKCS11_MODULE BRISEL3_SIGN_PKCS11_KEY BRISEL3_SIGN_CERT; do
    if [ -n "${!v:-}" ]; then token+=("$v"); else missing+=("$v"); fi
  done
  sign_way=
  if [ -n "${BRISEL3_SIGN_PKCS12:-}" ]; then
    if [ ${#token[@]} -gt 0 ]; then
      echo "sign: both ways of signing are set (BRISEL3_SIGN_PKCS12 and $(sign_names "${token[@]}")): give a PKCS#12 file or a token, not both" >&2
      return 1
    fi
    [ -f "$BRISEL3_SIGN_PKCS12" ] || { echo "sign: $BRISEL3_SIGN_PKCS12 (BRISEL3_SIGN_PKCS12) not found" >&2; return 1; }
    sign_way=pkcs12
  elif [ ${#token[@]} -gt 0 ]; then
    if [ ${#missing[@]} -gt 0 ]; then
      echo "sign: signing from a token needs $(sign_names "${missing[@]}") as well ($(sign_names "${token[@]}") set)" >&2
      return 1
    fi
    [ -f "$BRISEL3_SIGN_PKCS11_MODULE" ] ||
      { echo "sign: $BRISEL3_SIGN_PKCS11_MODULE (BRISEL3_SIGN_PKCS11_MODULE) not found" >&2; return 1; }
    [ -f "$BRISEL3_SIGN_CERT" ] || { echo "sign: $BRISEL3_SIGN_CERT (BRISEL3_SIGN_CERT) not found" >&2; return 1; }
    case $BRISEL3_SIGN_PKCS11_KEY in
      pkcs11:*) ;;
      *) echo "sign: BRISEL3_SIGN_PKCS11_KEY is not a pkcs11: URI" >&2; return 1 ;;
    esac
    # A PIN in the URI would stand on osslsigncode's command line.
    case ${BRISEL3_SIGN_PKCS11_KEY,,} in
      *pin-value=* | *pin-source=*)
        echo "sign: BRISEL3_SIGN_PKCS11_KEY holds a PIN; give it in BRISEL3_SIGN_PASSWORD instead" >&2; return 1 ;;
    esac
    sign_way=pkcs11
  fi
}

sign() {  # sign FILE
  [ -n "${sign_way:-}" ] || return 0
  local file=$1 secret=${BRISEL3_SIGN_PASSWORD:-} key=()
  if [ "$sign_way" = pkcs12 ]; then
    key=(-pkcs12 "$BRISEL3_SIGN_PKCS12")
  else
    key=(-pkcs11module "$BRISEL3_SIGN_PKCS11_MODULE" -key "$BRISEL3_SIGN_PKCS11_KEY" -certs "$BRISEL3_SIGN_CERT")
  fi
  # The secret goes through a pipe (printf is a builtin: no command line holds it), read as the
  # password file /dev/stdin ("-readpass -" needs osslsigncode 2.6 or later). Without one,
  # no password file: osslsigncode refuses an empty one.
  if [ -n "$secret" ]; then key+=(-readpass /dev/stdin); fi
  rm -f "$file.signed"
  printf '%s' "$secret" |
    env -u BRISEL3_SIGN_PASSWORD osslsigncode sign "${key[@]}" -h sha256 -n Brisel3 \
      ${BRISEL3_SIGN_TIMESTAMP:+-ts "$BRISEL3_SIGN_TIMESTAMP"} -in "$file" -out "$file.signed" >/dev/null ||
    { echo "sign: signing $file failed" >&2; rm -f "$file.signed"; return 1; }
  mv "$file.signed" "$file"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  sign_settings || exit 1
  sign "$1"
  exit
fi

sign_settings || exit 1
sign_uninstaller=
if [ -n "$sign_way" ]; then
  # Quoted for the shell that makensis runs it in: the checkout's path may hold spaces.
  sign_uninstaller="bash \"$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sign.sh\""
  if [ "$sign_way" = pkcs12 ]; then
    echo "== Signing with $BRISEL3_SIGN_PKCS12${BRISEL3_SIGN_TIMESTAMP:+, time stamps from $BRISEL3_SIGN_TIMESTAMP}"
  else
    echo "== Signing with the key $BRISEL3_SIGN_PKCS11_KEY (module $BRISEL3_SIGN_PKCS11_MODULE), certificate $BRISEL3_SIGN_CERT${BRISEL3_SIGN_TIMESTAMP:+, time stamps from $BRISEL3_SIGN_TIMESTAMP}"
  fi
else
  echo "== Unsigned build: no key given (BRISEL3_SIGN_PKCS12, or BRISEL3_SIGN_PKCS11_MODULE, BRISEL3_SIGN_PKCS11_KEY and BRISEL3_SIGN_CERT)"
fi
