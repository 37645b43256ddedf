#!/usr/bin/env bash
# Builds the release into build/dist (or BRISEL3_DIST):
#   Brisel3-<version>-x86.zip, Brisel3-<version>-x64.zip   install layout of each bitness
#   Brisel3-setup.exe                                       installer of both (NSIS)
#   Brisel3-<version>-x86.msi, Brisel3-<version>-x64.msi   Windows Installer package of each
#                                                           bitness, per machine (wixl)
# The release trees (build/release-x86, build/release-x64: the configure presets release-x86
# and release-x64) are configured without the project's toolchain files and without the
# tests, from the compilers alone, and built by preset; `cpack --preset release-<arch>` makes
# each ZIP (cmake/Brisel3PackZip.cmake: the install layout signed when a certificate is given,
# checked, packed). The setup program and the MSI packages are built from what the ZIPs hold;
# with a certificate (scripts/sign.sh) they are signed too, and the uninstaller. Reproducible:
# the same commit built in any folder gives the same bytes before signing (times from the
# commit, SOURCE_DATE_EPOCH, unless it is set). JOBS=n sets the build's job count (default:
# all processors). Safe to run again; quick when everything is built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
dist=$(realpath -m "${BRISEL3_DIST:-$root/build/dist}")
version=$(sed -n 's/^project(Brisel3 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# Time stamps of everything built come from the commit, so that two builds of it agree.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH
source installer/release.conf
source scripts/sign.sh
jobs=${JOBS:-$(nproc)}
mkdir -p "$dist"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for arch in x86 x64; do
  if [ ! -f "build/release-$arch/CMakeCache.txt" ]; then
    cmake --preset "release-$arch" >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log"; exit 1; }
  fi
  cmake --build --preset "release-$arch" -j "$jobs"
  # The ZIP: signed, checked and packed by cpack (cmake/Brisel3PackZip.cmake).
  zip_name=Brisel3-$version-$arch
  echo "== Packing $zip_name.zip"
  cpack --preset "release-$arch" >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; exit 1; }
  grep '^-- ' "$tmp/cpack.log" || true
  cp "build/release-$arch/package/$zip_name.zip" "$dist/$zip_name.zip"
  # The setup program and the MSI packages are built from what the ZIP holds.
  mkdir -p "$tmp/$arch"
  (cd "$tmp/$arch" && cmake -E tar xf "$dist/$zip_name.zip")
done

# Installer: the DLLs of both bitnesses and the common files of the 32-bit package.
stage=$dist/stage
rm -rf "$stage"
mkdir -p "$stage/common"
for arch in x86 x64; do
  mkdir -p "$stage/$arch"
  cp "$tmp/$arch/Brisel3-$version-$arch/bin/Brisel3.dll" "$tmp/$arch/Brisel3-$version-$arch/bin/Brisel3.X.manifest" "$stage/$arch/"
done
common_src=$tmp/x86/Brisel3-$version-x86
(cd "$common_src" && cp -r README.md include examples "$stage/common/" && { [ ! -d docs ] || cp -r docs "$stage/common/"; })
cp "$root/build/release-x86/installer/Brisel3Registration.nsh" "$stage/"
# The exact list of common files, so that the uninstaller removes what was installed and no more.
bash installer/nsis-files.sh "$stage/common" >"$stage/files.nsh"

echo "== Building Brisel3-setup.exe"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
makensis -V2 -DVERSION="$version" -DPUBLISHER="$PUBLISHER" -DSTAGE="$stage" -DOUTFILE="$dist/Brisel3-setup.exe" \
  ${sign_uninstaller:+"-DSIGN_UNINSTALLER=$sign_uninstaller"} installer/Brisel3.nsi
sign "$dist/Brisel3-setup.exe"
ls -l "$dist"/*.zip "$dist/Brisel3-setup.exe"

# Windows Installer packages, one per bitness, from the unpacked ZIPs.
for arch in x86 x64; do
  name=Brisel3-$version-$arch
  echo "== Building $name.msi"
  bash scripts/msi.sh "$arch" "$version" "$tmp/$arch/$name" "$root/build/release-$arch/installer/Brisel3Registration.wxs" \
    "$dist/$name.msi"
  sign "$dist/$name.msi"
done
ls -l "$dist"/*.msi
