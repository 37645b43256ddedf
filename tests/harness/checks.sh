# Sourced by the test scripts. check DESCRIPTION ACTUAL EXPECTED prints "ok" or "FAIL" with both
# values and counts the failures; checks_done prints the count and fails when it is not 0.
failures=0
check() {
  if [ "$2" == "$3" ]; then
    echo "ok   $1"
  else
    printf 'FAIL %s:\n--- got\n%s\n--- expected\n%s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
checks_done() {
  echo "$failures failure(s)"
  [ "$failures" -eq 0 ]
}
