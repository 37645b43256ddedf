#!/usr/bin/env bash
# Registration-free use from a program's own folder, in a fresh prefix where nothing of the
# library is registered: the test program, named Payroll.exe, in folders below Program Files
# of its bitness that hold what an application ships (Brisel3.dll, Brisel3.X.manifest) and
#   Payroll\                  the example client manifest: creation by CLSID and ProgID, calls
#                             from another apartment through the type-library marshaller
#   Payroll-no-manifest\      no client manifest: the class is unknown
#   Payroll-other-version\    a client manifest that names another version of the assembly:
#                             the assembly is not found, the class is unknown (Windows does not
#                             start such a program at all; Wine starts it without the assembly)
#   Payroll-earlier-manifest\ Brisel3.X.manifest without the proxy/stub element for _CBrisel3:
#                             the object is created but cannot go to another apartment
# Every run checks first that no key of the library is in either registry view. The VBA stand-in
# type library is registered by the test program (tests/harness/WineTestMain.cpp), in this
# prefix only, as VBA's own is on machines that run VB6 programs or macros.
# Usage: app_local_test.sh LOADER PROGRAM DLL ASSEMBLY_MANIFEST CLIENT_MANIFEST VBA_TLB x86|x64 PREFIX
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
loader=$1 program=$2 dll=$3 assembly=$4 client_manifest=$5 vba=$6 arch=$7
prefix=$(realpath -m "$8")
for f in "$program" "$dll" "$assembly" "$client_manifest" "$vba"; do
  [ -f "$f" ] || { echo "app_local_test: $f is missing"; exit 1; }
done
source "$root/tests/installer/wine_registry.sh"
source "$root/tests/harness/checks.sh"
test_prefix "$prefix"
# The prefix's services start now, away from the output of the runs below.
"$wine32" cmd /c exit </dev/null >/dev/null 2>&1

programs="$prefix/drive_c/Program Files"
[ "$arch" = x86 ] && programs="$prefix/drive_c/Program Files (x86)"
app() {  # app FOLDER: the program and the library's two files in Program Files\FOLDER
  mkdir -p "$programs/$1"
  cp "$program" "$programs/$1/Payroll.exe"
  cp "$dll" "$assembly" "$vba" "$programs/$1/"
}
app Payroll
cp "$client_manifest" "$programs/Payroll/Payroll.exe.manifest"
app Payroll-no-manifest
app Payroll-other-version
# The dependency naming a version the assembly beside it does not have.
sed 's/\(name="Brisel3.X" version="\)[0-9.]*"/\19.8.7.6"/' "$client_manifest" >"$programs/Payroll-other-version/Payroll.exe.manifest"
check "client manifest of another version" "$(grep -c 'name="Brisel3.X" version="9.8.7.6"' "$programs/Payroll-other-version/Payroll.exe.manifest")" 1
app Payroll-earlier-manifest
cp "$client_manifest" "$programs/Payroll-earlier-manifest/Payroll.exe.manifest"
# The proxy/stub element spans lines from its opening to its "/>".
sed -i '/<comInterfaceExternalProxyStub/,/\/>/d' "$programs/Payroll-earlier-manifest/Brisel3.X.manifest"
check "earlier manifest without the proxy/stub element" \
      "$(grep -c 'comInterfaceExternalProxyStub\|proxyStubClsid32' "$programs/Payroll-earlier-manifest/Brisel3.X.manifest")" 0

run() {  # run FOLDER FILTER TESTS: the cases of FILTER pass, TESTS of them
  local status
  (cd "$programs/$1" && exec "$loader" "$programs/$1/Payroll.exe" "--gtest_filter=$2" </dev/null >"$tmp/out" 2>&1)
  status=$?
  tr -d '\r' <"$tmp/out" | sed "s|^|  [$1] |"
  check "$1: $2" "$status $(tr -d '\r' <"$tmp/out" | grep -o '^\[  PASSED  \] [0-9]* test')" "0 [  PASSED  ] $3 test"
}
nothing='NothingRegistered.*'
run Payroll-no-manifest "$nothing:ClassUnknown.*" 3
run Payroll-other-version "$nothing:ClassUnknown.*" 3
run Payroll-earlier-manifest "$nothing:WithoutTheProxyStub.*" 3
run Payroll "$nothing:AppLocal.*" 4
# Wine's type-library marshaller loads the library by the bare file name that the activation
# context gives, which registers it (TypeLib and Interface keys pointing at the program's
# DLL); the class and its ProgID stay unregistered.
run Payroll NothingRegistered.NoClassOrProgId 1
echo "Left by Wine's type-library marshaller:"
for v in 32 64; do
  dump_tree "HKLM\\Software\\Classes\\TypeLib\\$libid" $v | sed "s|^|  view $v: |"
done
checks_done
