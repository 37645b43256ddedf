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
# Every string of the one event, in order, as Wine's debug printer writes them (it would
# shorten a much longer one): the whole text, project, number, source, description,
# executable, call stack.
expected='L"Project: SystemEventLog\r\nError number: 53\r\nSource: Nightly.modFiles (Payroll)\r\nDescription: File not found\r\nCall stack:\r\n     modFiles OpenInput\r\n     frmMain Form_Load"
L"SystemEventLog"
L"53"
L"Nightly.modFiles"
L"File not found"
L"Payroll"
L"modFiles OpenInput\r\nfrmMain Form_Load"'
check "seven strings printed" "$(grep -c . <<<"$events")" 7
check "the event's strings" "$(sed -E 's/^[0-9a-f]+:err:eventlog:ReportEventW //' <<<"$events")" "$expected"
checks_done
