#!/usr/bin/env bash
# Setup of the tests that run programs of the other bitness's tree beside this tree's: fails at
# once, naming the tree to build and how, when one of those programs is not there.
# Usage: other_tree_check.sh TREE PRESET FILE...   (FILE relative to TREE; PRESET names the
# tree's preset when TREE is that preset's standard folder, else "")
set -uo pipefail
tree=$1
preset=$2
shift 2
missing=()
for file in "$@"; do
  [ -f "$tree/$file" ] || missing+=("$file")
done
if [ "${#missing[@]}" -eq 0 ]; then
  echo "other tree: $tree has ${*}"
  exit 0
fi
echo "other tree: $tree lacks ${missing[*]}"
if [ -n "$preset" ]; then
  configure=""
  [ -f "$tree/CMakeCache.txt" ] || configure="cmake --preset $preset && "
  echo "build the $preset tree first: ${configure}cmake --build --preset $preset"
else
  echo "build the tree of the other bitness in $tree first (cmake --build $tree)"
fi
exit 1
