#!/usr/bin/env bash
# Runs one program under Wine: run_wine_program.sh CLOSING_LINE LOADER PROGRAM [ARGS...]
# It passes only when the program ran to its end: exit code 0 and a line of its output that
# matches CLOSING_LINE (a grep pattern), so a Wine that could not start the program does not
# count as a pass.
set -uo pipefail
closing=$1
shift
output=$("$@" 2>&1 </dev/null)
status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] || exit "$status"
if ! grep -q -- "$closing" <<<"$output"; then
  echo "run_wine_program: no line matching '$closing' in the output: the program did not run to its end"
  exit 1
fi
