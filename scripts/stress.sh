#!/usr/bin/env bash
# Stress and fault campaign of the log, run through the real Brisel3.dll under Wine.
# Usage: scripts/stress.sh [i686] [x86_64] [--no-reader] [--phase NAME]...
#        (default: both bitnesses, every phase; --phase, repeatable, runs only the phases named)
#
# It builds the DLL and tests/stress (brisel3_stress.exe) in the existing trees, and for the
# releases phases the previous release's DLL (below), uses its own Wine prefix
# build/wine/stress, and runs for each bitness:
#   load        8 processes x 4 threads x 500 reports (PushReport on the real object, the
#               message box answered by a stand-in: each writer process points the loaded
#               DLL's MessageBoxW import at a function returning OK). Entries of about 150 to
#               600 bytes, so the log is trimmed a few hundred times. A reader process holds
#               the log open (GENERIC_READ) from 25% to 50% of the reports with sharing
#               read+write, and from 50% to 75% with read+write+delete; it copies the whole log
#               every 30 ms under the writers' lock (the exclusive byte-range lock of 1 byte at
#               offset 0x40000000 of ekro.log.lock: "snapshots", states between two writes).
#   kills       200 writer processes, one after the other, each reporting in a loop with
#               entries of about 1 to 17 KB (a trim every few reports) and killed
#               (TerminateProcess) after a random 0-250 ms; kills 101-200 run with a reader
#               holding the log (read+write, then read+write+delete), so that trims rewrite
#               the file in place. Then one writer that is not killed makes 30 reports.
#   killsteps   like kills with 150 writers of alternating bitness, entries of about 8 to 100 KB
#               (nearly every write trims), each killed after a random 0-600 ms; the middle
#               third with a reader holding the log (read+write: trims are put off until the
#               log passes 256000 bytes, then it is rewritten in place), the last third
#               read+write+delete; kills land in every step of a write. After each kill a
#               writer (the other bitness) makes one report and the log is judged ("logs
#               judged after a kill"; the kills' figures count over them). Then 30 reports.
#   strays      25 cases, each on a log of 60000 bytes of an earlier run with stray side files
#               planted before a fresh writer process: ekro.log.journal and ekro.log.tmp each
#               empty, garbage, an older log, a read-only older log, an empty folder and a
#               folder holding a file; ekro.log.<16 hex>.tmp|journal with garbage, a read-only
#               older log, a journal-like header and an older log, a folder; journals in the
#               writers' own format, whole and checksummed, of another log file (named by the
#               lock file's state), of a trim the state does not name, of other lengths
#               (read-only), and with no trim pending; ekro.log.lock with garbage, read-only
#               garbage, an older log; all at once. Each case: one writer process (the last
#               case: two, one of each bitness) makes 5 reports.
#   pending     a log of 50000 bytes; a planted ekro.log.journal (an older log) and
#               ekro.log.lock held open by another process sharing read+write+delete (as a
#               scanner does, so a deletion only marks them); 6 writer processes of
#               alternating bitness make 8 reports each of up to 12 KB (a trim every few).
#   viewer      4 writer processes (alternating bitness) x 2 threads x 150 reports of up to
#               3 KB while a viewer process opens the log with GENERIC_READ and sharing read
#               only, holds it 3 ms (every 25th time 1.2 s), closes it and opens it again; then
#               one writer makes 10 more reports.
#   snapshots   4 writer processes (alternating bitness) x 2 threads x 200 reports of up to
#               5 KB while a reader process opens the log by its path every few ms, reads it
#               whole and closes it, without any lock, keeping each copy that differs (up to 800
#               a half): the first 100 reports of each thread with a reader sharing read+write,
#               then 4 more writer processes' 100 each with one sharing read+write+delete.
#   releases    writers of the previous release (the one whose log lock is the named mutex
#               Brisel3.LogLock.<hash> with its .State block: commit 349e4a9, exported with git
#               archive to build/old-release/src and its DLL built there with its own mingw
#               presets, both bitnesses; the clone must hold that commit) and of this one on one
#               log: 6 writer processes (previous, this, previous, this, previous, this; the
#               middle two of the other bitness when its tree is built) x 2 threads x 10 reports
#               of up to 3 lines, in 40 rounds. Each round starts every thread at once and ends
#               when all returned; the log is judged, then deleted, so no round's log reaches
#               64000 bytes: no trim, every successful report must stay.
#   releases-trims  the same writers on one log that is never deleted, 50 rounds x 12 reports
#               of up to 5 lines of about 100 bytes: the log is trimmed once or twice a round and
#               judged after each round.
#   fairness    a busy process of 2 threads writing small reports back to back, and a
#               neighbour process (the other bitness when built) making 100 reports, one every
#               10 ms, meanwhile; the busy threads stop when the neighbour is done.
#   fairness-lockfile  the same while an event holds the name of the previous release's mutex,
#               as where that lock cannot be had: writers of this release then meet on the lock
#               file alone, where only the waiter hint keeps a busy process from keeping the
#               lock (with both locks the mutex's own queue does).
#   disk        (root only, when mount works) a 400 KB tmpfs mounted on the log folder
#               drive_c/users/<user>/AppData/Local/Ekro 6: 60 reports, then a ballast file fills
#               the volume, 10 reports, then 12 steps that each free 8 KB and make 4 reports
#               (steps 7-12 with a handle reading the log), then the ballast goes and 20 reports
#               follow. After the unmount, "disk-after" makes 10 reports in the plain folder.
#   bigdisk     (root only) a 3 MB tmpfs on the log folder; reports of this process one at a
#               time with entries of 10 to 300 KB. Before each attempt the ballast fills the
#               volume up to a given free room; after it the ballast goes and a report must
#               succeed. Rooms swept so that the volume fills at each step: "trim" (a log over
#               64000 bytes, a 100 KB entry: the new content is longer than the old file; rooms
#               0-200 KB), "append" (a 60 KB entry on a 20 KB log; rooms 0-52 KB), "in-place"
#               (a reader holds the log with read+write sharing: the log grows past 256000
#               bytes by put-off trims, then 300 KB entries after 230 KB ones, rewritten in
#               place; rooms 0-700 KB).
# --no-reader leaves the reader out (the load phase then runs without it, the second half of
# the kills and the last two thirds of killsteps without it, the disk steps without the
# reading handle). Writers of the other bitness join where "alternating bitness" is
# said, when that tree is built (BRISEL3_OTHER_STRESS, BRISEL3_OTHER_BIN); writers of the previous
# release load the DLL in BRISEL3_PREVIOUS_BIN and BRISEL3_OTHER_PREVIOUS_BIN. The test suite's
# stress_short runs short forms of load, kills, strays (4 cases) and snapshots, one bitness; the
# releases phases run only here, since the test trees do not build the previous release, and so
# do the fairness phases, whose bounds are figures of a campaign, not assertions of a test.
#
# Each phase prints one line of figures; the script exits non-zero when any figure is wrong.
# Every report carries its writer (process p, thread t) and sequence number s in its project
# name, in each description line and in its call-stack entry ("StressModule End.p.t.s.n.w"),
# so every whole line of an entry names its report. Each writer thread records, after each
# call returned, "s hresult start end" (start/end: the machine-wide monotonic clock).
# The final log (and each snapshot) is split at CR LF and read as separator lines (27 dashes)
# and entries, each entry matched line for line against the bytes its report must produce
# (the date line against MM-DD-YYYY hh:mm:ss). A report that failed keeps its call stack, so
# the next entry of that thread lists the failed reports' stack entries before its own;
# those are accepted when they are exactly the thread's preceding sequence numbers.
#   reports a/b     a = reports attempted (calls made, counting a killed writer's unfinished
#                   one), b = calls that returned success.
#   entries         whole entries in the final log.
#   torn            pieces of entries (a beginning that stops before the entry's end, followed
#                   on a fresh line by the next write), lines that are neither, an entry
#                   without its final CR LF, and lines after the first line of a trimmed file
#                   that are not exactly the last lines of the entry the cut fell into; minus
#                   the pieces that are killed writers' own unfinished entries ("killed
#                   partial": a piece naming a killed writer's unfinished report, or an
#                   unnamed piece while some killed writer's unfinished report is neither whole
#                   in the file nor matched to a named piece; at most one per kill). The first
#                   line of a trimmed file (the line the cut fell into) is not judged.
#   out of order    per writer thread, entries whose sequence number is not greater than that
#                   of the same thread's previous entry in file order (a duplicate counts).
#   missing         successful reports absent from the file: trims drop only the oldest
#                   bytes, so (1) per thread, every successful report after its first entry in
#                   the file must be there; (2) every successful report whose call started after
#                   the call of the file's first whole entry returned must be there. In a
#                   snapshot, only gaps between a thread's first and last entry count.
#   unexpected      whole entries of reports that failed or were never made, and call-stack
#                   lines of successful reports in a later entry's stack.
#   smallest size after 64000   smallest log size that a sampler thread (reading the size by
#                   path, no handle) saw after it first saw more than 64000 bytes; a missing
#                   file counts as 0. Must be at least 32001.
#   leftover files  files in the log folder besides ekro.log and ekro.log.lock (which stays) at
#                   the end of the phase (disk, bigdisk: also those besides the ballast after
#                   each report).
# The phases below judge exact bytes: a model of the log applies each write by the trim rule
# (a log over 64000 bytes is first cut to its last 32001 bytes, a last line without CR LF
# gets one), the date digits being the only free bytes.
#   strays: cases, reports a/b, logs as expected c/n (the log is exactly the earlier content
#                   plus the separator pair and the new entries, trimmed by rule), strays left
#                   (files besides ekro.log and a writable ekro.log.lock, but for a planted
#                   folder holding a file, which must stay with its file), trims (by the model).
#   pending: reports a/b, trims, logs as expected c/n (after each writer process), failed with
#                   75, other errors, leftover files (after the holder let go).
#   viewer: the load figures, judged on the log when the writers ended and again after the
#                   10 later reports; failed with 70 (the viewer held the log longer than a
#                   writer waits), other errors.
#   snapshots: the load figures over the final log and every copy; a copy may end in the
#                   beginning of the write under way ("cut at end"), torn counts everything
#                   else; out of order counts repeated entries; snapshots (copies kept).
#   releases: the load figures summed over the rounds, each round judged alone, where missing
#                   counts every successful report of the round without a whole entry (no trim
#                   ran, so none may go) and out of order counts an entry present twice; failed
#                   with 70, other errors, largest log (must stay at most 64000), rounds judged,
#                   separator lines wrong (rounds whose log does not hold exactly the separator
#                   pairs of its threads' first writes: 2 lines a thread in the first round,
#                   none later).
#   releases-trims: the load figures of the log after each round (all rounds' reports so far,
#                   as a final state), entries those of the last; the rest as for releases.
#   fairness, fairness-lockfile: the load figures of the final log; most writes ahead of one
#                   wait: for each call, the calls of other writer threads that began after it
#                   began and returned before it returned (writes that had the lock while it
#                   waited), the most for the neighbour and for the busy threads; longest wait:
#                   the longest call (a report's own write takes under a millisecond here),
#                   neighbour and busy threads; failed with 70, other errors. With both locks the
#                   mutex's own queue keeps the count at 1-6. On the lock file alone, a waiter
#                   that the busy process lets go first sees a few writes ahead of it (2-7
#                   measured, also with the processes pinned to 2 cores beside 2 busy loops); a
#                   busy thread that takes the lock again at once, before a sleeping waiter
#                   wakes, puts tens to hundreds ahead (with the waiter hint removed: 31-121 as
#                   the most of a run, 785 pinned to 2 cores beside 2 busy loops). The count does
#                   not grow with a slower machine as a time would, so its bound, 20, holds on a
#                   2-core machine under that load; past it (3 busy loops on the 2 cores) a
#                   waiter may not run within the holder's 1 ms of deference, and the count
#                   passed 20 with the hint in place too. The time bound, 1000 ms, is a fifth of
#                   the 5 s after which a writer gives up with 70, far above the 7-105 ms
#                   measured loaded or not.
#   bigdisk: reports a/b, failed with 61 (per step), other errors, changed by a failed report
#                   (a failed report must leave the log byte for byte as it was, or add only
#                   the separator pair), wrong after success (a successful report must leave
#                   a state of the model: with or without the separator pair, each write over
#                   64000 trimmed, or appended while the reader holds a log of up to 256000
#                   bytes), after freeing a/b (reports after the ballast went), largest log.
# Wrong: torn, out of order, missing, unexpected or leftover files above 0; the smallest size
# below 32001 or the log never past 64000 (load, kills, killsteps, disk, viewer, snapshots,
# releases-trims, fairness, fairness-lockfile);
# fewer successes than expected (load, snapshots: all; kills, killsteps: every call that
# returned; disk: all before the volume was full and all after the ballast went, and every
# failure must be 61 "Disk full", at least one; viewer: every failure must be 70; strays,
# pending: all); a log not as expected, a stray left (strays, pending); any report failed with
# another error, changed by a failed report, wrong after success, a failed report after
# freeing, or a step without a failure with 61 (bigdisk); a copy not taken in either half
# (snapshots); for releases and releases-trims, any report failed, a round that did not end
# within 120 s, a round's log over 64000 bytes or separator lines wrong (releases); for fairness, any report failed,
# more than 20 writes ahead of one wait, a wait over 1000 ms, or the busy process ending before
# its neighbour (fairness-lockfile: also the mutex's name not held); a writer, reader, viewer or
# holder process that failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

all_phases=(load kills killsteps strays pending viewer snapshots releases releases-trims fairness fairness-lockfile disk disk-after bigdisk)
usage="usage: $0 [i686] [x86_64] [--no-reader] [--phase NAME]... (NAME: ${all_phases[*]})"
bitnesses=()
reader=()
phases=()
while [ $# -gt 0 ]; do
  case "$1" in
    i686|x86_64) bitnesses+=("$1") ;;
    --no-reader) reader=(noreader) ;;
    --phase)
      [ $# -ge 2 ] && [[ " ${all_phases[*]} " == *" $2 "* ]] || { echo "$usage" >&2; exit 2; }
      phases+=("$2"); shift ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
  shift
done
[ ${#bitnesses[@]} -gt 0 ] || bitnesses=(i686 x86_64)
[ ${#phases[@]} -gt 0 ] || phases=("${all_phases[@]}")
chosen() { [[ " ${phases[*]} " == *" $1 "* ]]; }

for bits in "${bitnesses[@]}"; do
  preset=mingw-$bits
  if [ ! -f "build/$preset/CMakeCache.txt" ]; then
    cmake --preset "$preset" >/dev/null
  fi
  cmake --build --preset "$preset" -j "${JOBS:-6}" --target Brisel3 brisel3_stress
done

# The previous release (its log lock the named mutex Brisel3.LogLock.<hash> with its .State
# block): its last commit, exported from the history and its DLL built with its own presets in
# build/old-release, for both bitnesses. A shallow clone may lack the commit: then the phases
# that need it fail.
previous_commit=349e4a9aca9146e5ad0d9303299554e82d1e0ae2
previous_src=build/old-release/src
build_previous() {
  # A shallow clone with a remote fetches the history it lacks.
  if ! git -C "$root" cat-file -e "$previous_commit^{commit}" 2>/dev/null &&
    [ "$(git -C "$root" rev-parse --is-shallow-repository 2>/dev/null)" = true ] && [ -n "$(git -C "$root" remote)" ]; then
    git -C "$root" fetch --quiet --unshallow || true
  fi
  if ! git -C "$root" cat-file -e "$previous_commit^{commit}" 2>/dev/null; then
    echo "stress: commit $previous_commit of the previous release is not in this clone (fetch the full history)" >&2
    return 1
  fi
  if [ "$(cat build/old-release/commit 2>/dev/null)" != "$previous_commit" ]; then
    rm -rf build/old-release
    mkdir -p "$previous_src"
    git -C "$root" archive "$previous_commit" | tar -x -C "$previous_src"
    echo "$previous_commit" >build/old-release/commit
  fi
  local bits
  for bits in i686 x86_64; do
    (cd "$previous_src" &&
      { [ -f "build/mingw-$bits/CMakeCache.txt" ] || cmake --preset "mingw-$bits" -DBRISEL3_BUILD_TESTS=OFF >/dev/null; } &&
      cmake --build --preset "mingw-$bits" -j "${JOBS:-6}" --target Brisel3 >/dev/null) || return 1
  done
}
previous_built=0
if chosen releases || chosen releases-trims; then
  build_previous && previous_built=1
fi

export WINEPREFIX="$root/build/wine/stress" WINEDEBUG=-all LC_ALL=C.UTF-8
bash scripts/wine-prefix.sh "$WINEPREFIX" headless
folder="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Ekro 6"
mounted=0
cleanup() {
  if [ "$mounted" = 1 ]; then umount "$folder" 2>/dev/null || umount -l "$folder" 2>/dev/null || true; fi
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
trap cleanup EXIT
wineserver -p </dev/null >/dev/null 2>&1 || true  # one may already run for this prefix
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

status=0
# run BITS PHASE: one phase, its lines prefixed with the bitness.
run() {
  local bits=$1 phase=$2 loader=/usr/bin/wine started code other=x86_64 other_stress="" other_bin=""
  [ "$bits" = x86_64 ] && { loader=/usr/lib/wine/wine64; other=i686; }
  # Writers of the other bitness join the phases that mix them, when that tree is built.
  if [ -f "build/mingw-$other/tests/bin/brisel3_stress.exe" ] && [ -f "build/mingw-$other/bin/Brisel3.dll" ]; then
    other_stress="$root/build/mingw-$other/tests/bin/brisel3_stress.exe" other_bin="$root/build/mingw-$other/bin"
  fi
  # Writers of the previous release load its DLL, of either bitness.
  local previous_bin="" other_previous_bin=""
  if [ "$previous_built" = 1 ]; then
    previous_bin="$root/$previous_src/build/mingw-$bits/bin"
    [ -n "$other_bin" ] && other_previous_bin="$root/$previous_src/build/mingw-$other/bin"
  fi
  started=$(date +%s)
  set +e
  BRISEL3_BIN="$root/build/mingw-$bits/bin" BRISEL3_OTHER_STRESS="$other_stress" BRISEL3_OTHER_BIN="$other_bin" \
    BRISEL3_PREVIOUS_BIN="$previous_bin" BRISEL3_OTHER_PREVIOUS_BIN="$other_previous_bin" \
    "$loader" "build/mingw-$bits/tests/bin/brisel3_stress.exe" campaign "$phase" "${reader[@]}" </dev/null 2>&1 | grep -v -E '^stress: (every figure right|some figures wrong)' | sed "s/^/[$bits] /"
  code=${PIPESTATUS[0]}
  set -e
  local verdict=right
  [ "$code" -eq 0 ] || { verdict="WRONG (exit $code)"; status=1; }
  echo "[$bits] $phase: $verdict, $(($(date +%s) - started)) s"
}

for bits in "${bitnesses[@]}"; do
  for phase in "${all_phases[@]}"; do
    case $phase in disk | disk-after | bigdisk) continue ;; esac  # below, on their own volume
    if chosen "$phase"; then run "$bits" "$phase"; fi
  done
  chosen disk || chosen disk-after || chosen bigdisk || continue
  mkdir -p "$folder"
  if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=400k brisel3-stress "$folder" 2>/dev/null; then
    mounted=1
    if chosen disk; then run "$bits" disk; fi
    umount "$folder" 2>/dev/null || umount -l "$folder"
    mounted=0
    if chosen disk-after; then run "$bits" disk-after; fi
    if chosen bigdisk; then
      mount -t tmpfs -o size=3m brisel3-stress "$folder"
      mounted=1
      run "$bits" bigdisk
      umount "$folder" 2>/dev/null || umount -l "$folder"
      mounted=0
    fi
  else
    echo "[$bits] disk: skipped (a tmpfs can be mounted on the log folder only as root, where mount works)"
  fi
done
[ "$status" -eq 0 ] && echo "stress: every figure right" || echo "stress: some figures wrong"
exit "$status"
