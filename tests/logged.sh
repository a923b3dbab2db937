#!/usr/bin/env bash
# One step of `make test` with its output shown as it comes and kept whole in a log file:
# a failing step's output (a browser test, the sanitizer pass) is there to read afterwards,
# and the failure names the file.
#   tests/logged.sh LOG COMMAND [ARGS...]
# Exits with COMMAND's status.
set -u -o pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 LOG COMMAND [ARGS...]" >&2
    exit 64
fi
log=$1
shift
step="$*"
mkdir -p "$(dirname "$log")" || exit 1
{
    echo "# $* (in $(pwd)), $(date -u '+%Y-%m-%d %H:%M:%S UTC')"
    "$@" 2>&1
} | tee "$log"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
    echo "$step failed with status $status; its whole output is kept in $log" | tee -a "$log" >&2
fi
exit "$status"
