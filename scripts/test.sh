#!/usr/bin/env bash
# Installs what is missing, builds everything and the release package, and runs every test:
# the native logic tests (with sanitizers), the Windows tests of each bitness under Wine in a
# private prefix, writers of the previous release (built from the history) beside this one's,
# then the installer and the Windows Installer packages in fresh prefixes of their own,
# alone and together, releases signed from a PKCS#12 file and from a token, and a second build
# compared byte for byte. JOBS=n sets the job count of the builds and of ctest (default: the
# processor count).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
mkdir -p build
bash scripts/build.sh
bash scripts/package.sh

jobs=${JOBS:-$(nproc)}
status=0
ctest --preset native -j "$jobs" || status=1

# The test presets of the Windows trees name the same prefix.
export WINEPREFIX="$root/build/wine/prefix" WINEDEBUG=-all
bash scripts/wine-prefix.sh "$WINEPREFIX" headless
# A persistent server, started here, so that ctest does not wait on one a test started.
wineserver -p </dev/null >/dev/null 2>&1 || true  # one may already run for this prefix
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

for tree in mingw-i686 mingw-x86_64; do
  echo "== Windows tests: $tree =="
  ctest --preset "$tree" -j "$jobs" || status=1
done
echo "== Writers of the previous release and of this one on one log =="
bash scripts/stress.sh --phase releases --phase releases-trims || status=1
echo "== Installer =="
bash tests/installer/installer_test.sh build/dist build/release-x86/examples/bin/demo_client.exe \
  build/release-x64/examples/bin/demo_client.exe build/wine/installer || status=1
echo "== Installer while the DLLs are in use =="
bash tests/installer/in_use_test.sh build/dist build/release-x86/examples/bin/demo_client.exe \
  build/release-x64/examples/bin/demo_client.exe build/wine/in-use || status=1
echo "== Windows Installer packages =="
bash tests/installer/msi_test.sh build/dist build/release-x86/examples/bin/demo_client.exe \
  build/release-x64/examples/bin/demo_client.exe build/wine/msi || status=1
echo "== The setup program and the packages on one machine =="
bash tests/installer/mixed_installers_test.sh build/dist build/release-x86/examples/bin/demo_client.exe \
  build/release-x64/examples/bin/demo_client.exe build/wine/mixed || status=1
echo "== Signed release =="
bash tests/package/signing_test.sh build/dist-signed build/release-x86/examples/bin/demo_client.exe \
  build/release-x64/examples/bin/demo_client.exe build/wine/signed || status=1
echo "== Reproducible release =="
bash tests/package/reproducible_test.sh build/dist build/repro || status=1
exit $status
