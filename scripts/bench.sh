#!/usr/bin/env bash
# Benchmark of the real Brisel3.dll of each bitness under Wine, against raw baselines.
#
# The client (tests/bench/Bench.cpp, built by the mingw trees) loads the tree's DLL in-process,
# creates the handler through DllGetClassObject and feeds it doubles of the client's error and
# application objects. Before anything is timed it points the DLL's import address table entry
# for USER32!MessageBoxW at a stub that returns IDOK at once, so a report times only the
# library's own work (text, conversion, log write), never a window.
#
# Every figure runs interleaved rounds: product and baseline alternate in one process, the order
# flipped each round, and the medians are compared. Each side prepares its round outside the
# timed part (a fresh stack; the log reset to 1000 bytes, to exactly 64001 bytes for the trim,
# or to empty for the stack-size figures).
#
#   report, one entry, no trim   PushReport on a fresh stack, log write and event included;
#                                baseline: the write's floor, raw calls with the report's texts
#                                composed beforehand, the lock file opened once and kept, the
#                                event source opened once and the process's user SID read once;
#                                per report ReportEventW of the same strings, LockFileEx of the
#                                lock byte, CreateFileW of the log for reading and writing,
#                                GetFileSizeEx, ReadFile of its last two bytes (where a killed
#                                writer may have cut an entry), WriteFile of the same bytes at
#                                the end, close, UnlockFileEx. Printed with it: the calls after
#                                the box alone (WriteReportEvent and WriteLog, linked
#                                statically) against the same floor; the report against the
#                                floor with the calls its promises add (the process's window
#                                station and its flags, OpenThreadToken, and the wait for and
#                                release of a mutex opened once, as the previous release's lock);
#                                the time of one call that is a round trip to the wine server
#                                (GetProcessWindowStation), the unit in which the floor and
#                                those calls add up under Wine; and the report against the
#                                earlier baseline: the event with the token's user SID read per
#                                report, then named mutex create + wait + release + close,
#                                CreateFileW append, size query, WriteFile of the same bytes, close
#   report that trims            the same on a 64001-byte log; baseline: the earlier baseline's
#                                event and lock, read the last 32001 bytes, write them and the
#                                entry to a temporary file, flush, replace
#   32767 / 1024 entries         PushReport of a stack of that many distinct 16-character names
#                                (the other entries pushed untimed), and ComposeReportText alone
#                                (linked statically); linear growth is 32
#   Push (vtable)                1000 calls per sample; baseline: copying the two BSTRs into a
#                                vector of string pairs
#   Push (IDispatch::Invoke)     1000 calls with two by-reference BSTR arguments, against the vtable
#   memory                       live heap bytes of the library's CallStack (linked statically)
#                                filled with 32767 entries of two 16-character names, against a
#                                vector<pair<wstring, wstring>> filled the same way. The client
#                                replaces operator new/delete by a counting pair that records the
#                                bytes each allocation requests, so both figures are exact and
#                                include all growth slack; the heap's own per-block header comes
#                                on top (the block counts are printed too).
#
# Usage: bench.sh [rounds] [reports]   (default 31 rounds; "reports": the report rows alone, for
# a quick look). Exits 0: it is a measurement; rows over their goal say OVER and a summary line
# counts them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rounds=${1:-31}
only=${2:-}
case $only in '' | reports) ;; *) echo "usage: bench.sh [rounds] [reports]" >&2; exit 2 ;; esac

for preset in mingw-i686 mingw-x86_64; do
  if [ ! -f "build/$preset/CMakeCache.txt" ]; then
    cmake --preset "$preset" >/dev/null
  fi
  cmake --build --preset "$preset" -j "${JOBS:-4}" --target Brisel3 brisel3_bench >/dev/null
done

export WINEPREFIX="$root/build/wine/bench" WINEDEBUG=-all
bash scripts/wine-prefix.sh "$WINEPREFIX" headless
wineserver -p </dev/null >/dev/null 2>&1 || true  # one may already run for this prefix
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(wine --version)"
over=0
for preset in mingw-i686 mingw-x86_64; do
  echo
  echo "== $preset =="
  out=$(wine "build/$preset/tests/bin/brisel3_bench.exe" "$root/build/$preset/bin/Brisel3.dll" "$rounds" ${only:+"$only"} </dev/null 2>&1) || {
    printf '%s\n' "$out"; echo "bench: the $preset client failed"; over=1; continue; }
  printf '%s\n' "$out"
  grep -q ' OVER ' <<<"$out" && over=1
done
echo
if [ "$over" -ne 0 ]; then
  echo "bench: some figures are OVER their goal (see above)"
else
  echo "bench: every figure within its goal"
fi
exit 0
