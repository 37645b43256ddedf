#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need. Idempotent and quick
# when everything is already there; must run as root on a fresh machine.
set -euo pipefail

packages=(
  cmake ninja-build g++ make
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools
  binutils-mingw-w64-i686 binutils-mingw-w64-x86-64  # windres and windmc (the message table)
  libwine-dev wine wine64 wine32:i386
  xvfb x11-utils imagemagick
  googletest
  nsis
  wixl msitools osslsigncode faketime zip unzip openssl
  libengine-pkcs11-openssl  # osslsigncode's way to a PKCS#11 module
  softhsm2 opensc           # a throwaway token and its tool, for the signing test
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages (${missing[*]}); run as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Locales the code-page tests select through LC_ALL.
want_locales=(en_US.UTF-8 ru_RU.UTF-8 ja_JP.UTF-8 de_DE.UTF-8 el_GR.UTF-8)
need_gen=0
for l in "${want_locales[@]}"; do
  norm=$(echo "$l" | sed 's/UTF-8/utf8/')
  locale -a 2>/dev/null | grep -qix "$norm" || need_gen=1
done
if [ "$need_gen" -eq 1 ] && [ "$(id -u)" -eq 0 ]; then
  for l in "${want_locales[@]}"; do
    grep -q "^$l UTF-8" /etc/locale.gen 2>/dev/null || echo "$l UTF-8" >> /etc/locale.gen
  done
  locale-gen >/dev/null
fi
