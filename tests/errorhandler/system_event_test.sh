#!/usr/bin/env bash
# One report through the system's own event log functions: Wine prints each string of an error
# event on its eventlog debug channel, so the event's text is read there.
# Usage: system_event_test.sh LOADER EVENT_LOG_TEST_EXE   (WINEPREFIX and BRISEL3_BIN set by the caller)
set -uo pipefail
loader=$1
program=$2
source "$(dirname "${BASH_SOURCE[0]}")/../harness/checks.sh"

out=$(WINEDEBUG=-all,err+eventlog "$loader" "$program" --gtest_filter=EventLogTest.ThroughTheSystemsFunctions 2>&1 </dev/null | tr -d '\r')
status=$?
printf '%s\n' "$out"
check "test program" "$status" 0
check "the test passed" "$(grep -c '^\[  PASSED  \] 1 test' <<<"$out")" 1
events=$(grep 'eventlog:ReportEventW' <<<"$out")
check "one string printed" "$(grep -c . <<<"$events")" 1
# The whole string as Wine's debug printer writes it (it would shorten a much longer one).
expected='L"Project: SystemEventLog\r\nError number: 53\r\nSource: SystemEventLog (Payroll)\r\nDescription: File not found\r\nCall stack:\r\n     modFiles OpenInput\r\n     frmMain Form_Load"'
check "the event's string" "$(sed -E 's/^[0-9a-f]+:err:eventlog:ReportEventW //' <<<"$events")" "$expected"
checks_done
