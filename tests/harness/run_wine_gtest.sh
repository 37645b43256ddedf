#!/usr/bin/env bash
# Runs one test program under Wine: run_wine_gtest.sh LOADER PROGRAM [ARGS...]
# It passes only when the program ran: exit code 0 and the test framework's own summary line,
# so a Wine that could not start the program does not count as a pass.
set -uo pipefail
output=$("$@" 2>&1 </dev/null)
status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] || exit "$status"
if ! grep -q '^\[  PASSED  \] [0-9]' <<<"$output"; then
  echo "run_wine_gtest: no test summary in the output: the program did not run"
  exit 1
fi
