#!/usr/bin/env bash
# Runs a stress campaign phase under Wine: run_stress.sh LOADER PROGRAM [ARGS...]
# It passes only when the program ran to its end with every figure right: exit code 0 and
# its closing line, so a Wine that could not start the program does not count as a pass.
set -uo pipefail
output=$("$@" 2>&1 </dev/null)
status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] || exit "$status"
if ! grep -q '^stress: every figure right' <<<"$output"; then
  echo "run_stress: no closing line in the output: the program did not run to its end"
  exit 1
fi
