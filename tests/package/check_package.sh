#!/usr/bin/env bash
# Checks one unpacked package (install layout or ZIP) of one bitness: the files, a stripped
# Brisel3.dll of the right machine that exports exactly the four server functions, and its
# debug information in Brisel3.dll.debug, named with the right checksum by .gnu_debuglink.
# Usage: check_package.sh DIR x86|x64 OBJDUMP SOURCE_DIR
set -uo pipefail
dir=$1 arch=$2 objdump=$3 source=$4
source "$(dirname "${BASH_SOURCE[0]}")/../harness/checks.sh"
present() { if [ -f "$dir/$1" ]; then echo present; else echo absent; fi; }

for f in bin/Brisel3.dll bin/Brisel3.dll.debug bin/Brisel3.X.manifest include/PBrisel3.h include/PBrisel3_i.c \
         include/ErrObject.h include/ErrObject_i.c lib/PBrisel3.tlb README.md; do
  check "$f" "$(present "$f")" present
done
# Every sample and every document of the source tree comes along, but nothing of the
# repository's housekeeping (dot-files and dot-folders such as .gitattributes), the build's
# CMakeLists.txt or a template (*.in): those stay out of every package.
housekeeping() { [[ /$1 =~ /\.[^/]*(/|$) || $(basename "$1") == CMakeLists.txt || $1 == *.in ]]; }
for folder in examples docs; do
  [ -d "$source/$folder" ] || continue
  while IFS= read -r f; do
    housekeeping "$f" && continue
    check "$folder/$f" "$(present "$folder/$f")" present
  done < <(cd "$source/$folder" && find . -type f | sed 's|^\./||' | sort)
done
check "nothing of the repository's housekeeping" \
      "$(cd "$dir" && find . -mindepth 1 | sed 's|^\./||' | while IFS= read -r f; do housekeeping "$f" && echo "$f"; done)" ""
# The client manifests of registration-free use name this release's assembly, for each architecture.
assembly_version=$(sed -n 's/.*<assemblyIdentity name="Brisel3.X" version="\([0-9.]*\)".*/\1/p' "$dir/bin/Brisel3.X.manifest")
release=$(sed -n 's/^project(Brisel3 VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
until [[ $release =~ ^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]]; do release=$release.0; done
check "assembly version is the release's" "$assembly_version" "$release"
for a in x86 amd64; do
  check "client manifest $a" \
        "$(grep -o '<assemblyIdentity name="Brisel3.X" [^>]*>' "$dir/examples/redist/$a/Payroll.exe.manifest" 2>/dev/null)" \
        "<assemblyIdentity name=\"Brisel3.X\" version=\"$assembly_version\" type=\"win32\" processorArchitecture=\"$a\"/>"
done
check "header includes the error-object header" "$(grep -c '#include "ErrObject.h"\|#include <ErrObject.h>' "$dir/include/PBrisel3.h")" 1

dll=$dir/bin/Brisel3.dll
debug=$dir/bin/Brisel3.dll.debug
[ -f "$dll" ] && [ -f "$debug" ] || { echo "$failures failure(s)"; exit 1; }
case $arch in
  x86) format=pei-i386 manifest_arch=x86 ;;
  x64) format=pei-x86-64 manifest_arch=amd64 ;;
esac
check "machine" "$("$objdump" -f "$dll" | sed -n 's/.*file format //p')" "$format"
check "manifest architecture" "$(grep -o 'processorArchitecture="[a-z0-9]*"' "$dir/bin/Brisel3.X.manifest")" \
      "processorArchitecture=\"$manifest_arch\""

# Exported names, from the export directory's name pointer table.
exports=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
check "exports" "$exports" "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer "

sections() { "$objdump" -h "$1" | awk '$1 ~ /^[0-9]+$/ {print $2}'; }
check "no debug sections in the DLL" "$(sections "$dll" | grep -c '^\.debug')" 0
check "no symbol table in the DLL" "$("$objdump" -p "$dll" | grep -c -x $'\tsymbols stripped')" 1
check "debug information in the debug file" "$(sections "$debug" | grep -c '^\.debug_info$')" 1

# .gnu_debuglink: the file name, zero padding to 4 bytes, then the CRC-32 of the debug file
# (little-endian). gzip's trailer holds the same CRC-32, in the same byte order.
link=$("$objdump" -s -j .gnu_debuglink "$dll" | sed -nE 's/^ [0-9a-f]+ (.{35}).*/\1/p' | tr -d ' \n')
name_hex=$(printf 'Brisel3.dll.debug' | od -An -tx1 | tr -d ' \n')
crc_hex=$(gzip -c "$debug" | tail -c 8 | head -c 4 | od -An -tx1 | tr -d ' \n')
check "debug link" "$link" "${name_hex}000000${crc_hex}"

checks_done
