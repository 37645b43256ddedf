#!/usr/bin/env bash
# Builds the Windows Installer package of one bitness from an unpacked ZIP with wixl: the
# ZIP's files (scripts/msi-files.sh) and the registry rows the build printed from the DLL's
# registration table (build/release-<arch>/installer/Brisel3Registration.wxs, and the include
# Brisel3RegistrationSearch.wxi beside it). The product
# code follows from the bitness and version, the package code from the files, and the clock is
# held at SOURCE_DATE_EPOCH: the same inputs give the same bytes.
# Usage: msi.sh x86|x64 VERSION TREE REGISTRATION_WXS OUTPUT_MSI
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=$1 version=$2 tree=$(realpath "$3") registration=$(realpath "$4") out=$(realpath -m "$5")
source "$root/installer/release.conf"
: "${SOURCE_DATE_EPOCH:=0}"
export LC_ALL=C

# A GUID from a name (MD5, the version-3 form).
name_guid() {
  local h
  h=$(printf '%s' "$1" | md5sum | cut -c1-32)
  printf '{%s-%s-3%s-%x%s-%s}' "${h:0:8}" "${h:8:4}" "${h:13:3}" $(( (0x${h:16:1} & 3) | 8 )) "${h:17:3}" "${h:20:12}" \
    | tr a-f A-F
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The cabinet keeps each file's time.
find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
bash "$root/scripts/msi-files.sh" "$tree" "$arch" >"$work/Brisel3Files.wxs"
size_kb=$(( ($(find "$tree" -type f -printf '%s\n' | awk '{s += $1} END {print s}') + 1023) / 1024 ))
case $arch in x86) template='Intel;1033' ;; x64) template='x64;1033' ;; esac
# The product code changes with every version (a major upgrade replaces the older product);
# the package code with every package, so it is taken from the files.
product_code=$(name_guid "Brisel3 product $arch $version")
contents=$(cd "$tree" && find . -type f | sort | xargs -d '\n' sha256sum | sha256sum | cut -c1-64)
package_code=$(name_guid "Brisel3 package $arch $version $contents")
build_time=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')

rm -f "$out"
# wixl and msibuild stamp the summary information with the clock: a frozen one.
(cd "$(dirname "$tree")" && TZ=UTC faketime -f "$build_time" wixl -a "$arch" -o "$out" \
    -D Arch="$arch" -D Version="$version" -D ProductCode="$product_code" -D Publisher="$PUBLISHER" \
    -D SizeKb="$size_kb" -D Stage="$(basename "$tree")" -I "$(dirname "$registration")" \
    "$root/installer/Brisel3.wxs" "$work/Brisel3Files.wxs" "$registration")
TZ=UTC faketime -f "$build_time" msibuild "$out" -s "Brisel3 $version" "$PUBLISHER" "$template" "$package_code"
