#!/usr/bin/env bash
# Two builds of the same sources in two folders give the same bytes: the release of this tree
# (DIST_DIR, already built by scripts/package.sh) against a build of a copy of the sources in
# COPY_DIR, unsigned, at the same SOURCE_DATE_EPOCH. Compared: both ZIPs, the DLLs and debug
# files in them, both MSI packages and the setup program; the ZIPs also with those of
# `cpack --preset` run by hand. The copy's build trees are kept, so
# that a second run only rebuilds what changed.
# Usage: reproducible_test.sh DIST_DIR COPY_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(realpath "$1")
copy=$(realpath -m "$2")/sources
source "$root/tests/harness/checks.sh"
: "${SOURCE_DATE_EPOCH:=$(git -C "$root" log -1 --format=%ct)}"
export SOURCE_DATE_EPOCH

mkdir -p "$copy"
# The sources as they are, without build trees: what git sees, committed or not.
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -p -t "$copy") \
  || { echo "reproducible_test: cannot copy the sources"; exit 1; }
echo "== building the copy in $copy"
(unset BRISEL3_SIGN_PKCS12 BRISEL3_SIGN_PKCS11_MODULE BRISEL3_SIGN_PKCS11_KEY BRISEL3_SIGN_CERT; bash "$copy/scripts/package.sh" >"$copy/package.log" 2>&1) || { tail -n 30 "$copy/package.log"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for f in $(cd "$dist" && ls Brisel3-*.zip Brisel3-*.msi Brisel3-setup.exe); do
  if cmp -s "$dist/$f" "$copy/build/dist/$f"; then
    check "$f identical" same same
  else
    check "$f identical" "differs: $(cmp -l "$dist/$f" "$copy/build/dist/$f" 2>&1 | wc -l) bytes" same
  fi
done
for zip in $(cd "$dist" && ls Brisel3-*.zip); do
  mkdir -p "$tmp/a" "$tmp/b"
  (cd "$tmp/a" && cmake -E tar xf "$dist/$zip")
  (cd "$tmp/b" && cmake -E tar xf "$copy/build/dist/$zip")
  for f in bin/Brisel3.dll bin/Brisel3.dll.debug; do
    check "$zip: $f identical" "$(cmp -s "$tmp"/a/*/$f "$tmp"/b/*/$f && echo same)" same
  done
  rm -rf "$tmp/a" "$tmp/b"
done
# cpack by hand gives package.sh's ZIPs: in the copy at the same time, and here without
# SOURCE_DATE_EPOCH the same as at the commit's time (the DLL's header included).
commit_time=$(git -C "$root" log -1 --format=%ct)
for arch in x86 x64; do
  zip=$(cd "$dist" && ls Brisel3-*-$arch.zip)
  (cd "$copy" && cpack --preset "release-$arch" -B "$tmp/copy-$arch") >"$tmp/cpack.log" 2>&1
  check "cpack --preset release-$arch in the copy" "$?" 0
  check "$zip from cpack identical" "$(cmp -s "$dist/$zip" "$tmp/copy-$arch/$zip" && echo same)" same
  (cd "$root" && env -u SOURCE_DATE_EPOCH cpack --preset "release-$arch" -B "$tmp/unset-$arch") >"$tmp/cpack.log" 2>&1
  check "cpack --preset release-$arch without SOURCE_DATE_EPOCH" "$?" 0
  (cd "$root" && SOURCE_DATE_EPOCH=$commit_time cpack --preset "release-$arch" -B "$tmp/commit-$arch") >"$tmp/cpack.log" 2>&1
  check "cpack --preset release-$arch at the commit's time" "$?" 0
  check "$zip without SOURCE_DATE_EPOCH = at the commit's time" \
        "$(cmp -s "$tmp/unset-$arch/$zip" "$tmp/commit-$arch/$zip" && echo same)" same
done
check "no path of either folder in the ZIPs' files" \
      "$(cd "$dist" && for z in Brisel3-*.zip; do unzip -p "$z"; done | grep -a -c -F -e "$root" -e "$copy")" 0
checks_done
