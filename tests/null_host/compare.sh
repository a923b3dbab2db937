#!/bin/bash
# Holds the null host to the capture tool on the default keys: the same refreshes (each at
# the same virtual time, showing the same picture), the same console lines, the same end at
# the same time with the same status. The null host becomes a tovrainv.exe of its own, its
# block appended as the build does for the window.
# Usage: compare.sh APPEND_BLOCK NULL_HOST BLOCK MODULE CAPTURE BUILD_DIR
set -eu
append=$1 null=$2 block=$3 module=$4 capture=$5 build=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/null"
"$append" "$null" "$block" "$work/null/tovrainv.exe" >/dev/null
chmod +x "$work/null/tovrainv.exe"
cp "$module" "$work/null/tovra.mod"

(cd "$build" && "$capture" --trace "$work/trace.txt" >"$work/capture.out")
(cd "$work/null" && ./tovrainv.exe >"$work/null.out")

grep -E '^[0-9]+ (refresh|exit) ' "$work/trace.txt" >"$work/capture.shown"
grep -vE '^console ' "$work/null.out" >"$work/null.shown" || true
sed 's/^/console /' "$work/capture.out" >"$work/capture.console"
{ grep -E '^console ' "$work/null.out" || true; } >"$work/null.console"

status=0
for what in shown console; do
    if ! diff -u "$work/capture.$what" "$work/null.$what" >"$work/$what.diff"; then
        echo "the null host differs from the capture tool (its $what lines):" >&2
        head -n 20 "$work/$what.diff" >&2
        status=1
    fi
done
refreshes=$(grep -c ' refresh ' "$work/null.shown" || true)
echo "null host: $refreshes refreshes, ended $(tail -n 1 "$work/null.shown")"
[ "$refreshes" -gt 0 ] || { echo "the null host showed no picture" >&2; status=1; }
exit $status
