#!/usr/bin/env bash
# tests/logged.sh: a failing step's status passed on, its output (both streams) kept in the
# named log and the log named; a passing step's output kept too.
#   tests/logged_check.sh SOURCE_DIR
set -u
logged="$1/tests/logged.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

bash "$logged" "$work/logs/step.log" bash -c 'echo out; echo err >&2; exit 3' >"$work/shown" 2>&1
status=$?
[ "$status" -eq 3 ] || fail "status $status, not the step's 3"
grep -qx out "$work/logs/step.log" && grep -qx err "$work/logs/step.log" || fail "the log lacks the step's output"
grep -q "kept in $work/logs/step.log" "$work/shown" || fail "the failure does not name the log: $(cat "$work/shown")"
grep -qx out "$work/shown" || fail "the output was not shown as it came"

bash "$logged" "$work/ok.log" echo fine >/dev/null 2>&1 || fail "a passing step failed"
grep -qx fine "$work/ok.log" || fail "a passing step's output was not kept"
! grep -q "kept in" "$work/ok.log" || fail "a passing step said it failed"
exit $failed
