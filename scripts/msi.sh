#!/usr/bin/env bash
# Builds the Windows Installer package of one bitness from an unpacked ZIP with wixl: the
# ZIP's files (scripts/msi-files.sh) and the registry rows the build printed from the DLL's
# registration table (build/release-<arch>/installer/Brisel3Registration.wxs, and the include
# Brisel3RegistrationSearch.wxi beside it). The product
# code follows from the bitness and version, the package code from the files, and the clock is
# held at SOURCE_DATE_EPOCH: the same inputs give the same bytes. The File table's Version and
# Language of Brisel3.dll (which wixl leaves empty) come from the DLL's version resource, whose
# file version must be VERSION (the release's one number, project() in CMakeLists.txt).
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

# The DLL's file version (a.b.c.d) and languages (decimal, comma-separated) from its version
# resource, as the binutils of its architecture decompile it.
case $arch in
  x86) windres=i686-w64-mingw32-windres ;;
  x64) windres=x86_64-w64-mingw32-windres ;;
  *) echo "usage: msi.sh x86|x64 VERSION TREE REGISTRATION_WXS OUTPUT_MSI" >&2; exit 2 ;;
esac
resource=$("$windres" -J coff -O rc -i "$tree/bin/Brisel3.dll")
dll_version=$(sed -n 's/^ *FILEVERSION \([0-9]*\), *\([0-9]*\), *\([0-9]*\), *\([0-9]*\) *$/\1.\2.\3.\4/p' <<<"$resource")
# "Translation", language, code page[, language, code page...]
dll_languages=
read -r -a translation <<<"$(sed -n 's/^ *VALUE "Translation", *//p' <<<"$resource" | tr ',' ' ')"
for (( i = 0; i < ${#translation[@]}; i += 2 )); do
  dll_languages+=${dll_languages:+,}$(printf '%d' "${translation[i]}")
done
if [ -z "$dll_version" ] || [ -z "$dll_languages" ]; then
  echo "msi.sh: no file version or language in the version resource of $tree/bin/Brisel3.dll" >&2
  exit 1
fi
# VERSION with its missing fields as 0: 1.0.0 is 1.0.0.0.
release_version=$(awk -F. '{ for (i = 1; i <= 4; i++) printf "%s%d", (i > 1 ? "." : ""), (i <= NF ? $i : 0) }' <<<"$version")
if [ "$dll_version" != "$release_version" ]; then
  echo "msi.sh: Brisel3.dll has file version $dll_version, the release is $version" >&2
  exit 1
fi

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
# A versioned file is compared by version, so it has no hash (Windows Installer keeps hashes
# for unversioned files only).
TZ=UTC faketime -f "$build_time" msibuild "$out" \
  -q "UPDATE File SET Version = '$dll_version', Language = '$dll_languages' WHERE File = 'Brisel3Dll'" \
  -q "DELETE FROM MsiFileHash WHERE File_ = 'Brisel3Dll'" \
  -s "Brisel3 $version" "$PUBLISHER" "$template" "$package_code"
