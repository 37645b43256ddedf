#!/usr/bin/env bash
# Configures and builds the three trees: native logic, 32-bit and 64-bit Windows. JOBS=n sets
# the job count (default: the processor count).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
for preset in native mingw-i686 mingw-x86_64; do
  if [ ! -f "build/$preset/CMakeCache.txt" ]; then
    cmake --preset "$preset" >"build-$preset.configure.log" 2>&1 || { cat "build-$preset.configure.log"; exit 1; }
    rm -f "build-$preset.configure.log"
  fi
  cmake --build --preset "$preset" -j "${JOBS:-$(nproc)}"
done
