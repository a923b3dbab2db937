#!/usr/bin/env bash
# run.sh BUILD SECONDS WORKERS: runs every fuzz target of BUILD (a TOVRA_FUZZ build) for
# SECONDS, the targets side by side, each on WORKERS processes (libFuzzer's fork mode when
# more than one). Each target starts from its seeds, the corpus it grew before (kept in
# BUILD/fuzz/corpus/) and the regression files under tests/fuzz/regressions/; an input that
# crashes or hangs it lands there as a new regression file. Prints one line of figures per
# target and exits 1 when any target found something.
set -u
build=$(cd "$1" && pwd)
seconds=$2
workers=$3
here=$(cd "$(dirname "$0")" && pwd)
targets=(show module picture module_check source)

# Longest input the fuzzer makes: a block with room to spare; a module twice the generated one;
# a picture of a few hundred kilobytes.
declare -A max_len=([show]=140000 [module]=131072 [picture]=262144 [module_check]=131072 [source]=16384)
# The dictionary of each target: the module check reads what the module player reads.
declare -A dict=([show]=show [module]=module [picture]=picture [module_check]=module [source]=source)
# No input takes a target more than a fraction of a second; ten is a hang.
timeout=10

run_target() {
    local t=$1
    local corpus=$build/fuzz/corpus/$t regressions=$here/regressions/$t
    mkdir -p "$corpus" "$regressions"
    cp -n "$build/fuzz/seeds/$t/"* "$corpus/" 2>/dev/null
    local args=(-max_total_time="$seconds" -timeout="$timeout" -max_len="${max_len[$t]}"
        -dict="$here/${dict[$t]}.dict" -artifact_prefix="$regressions/" -print_final_stats=1)
    if [ "$workers" -gt 1 ]; then
        args+=(-fork="$workers")
    fi
    "$build/tests/fuzz/${t}_fuzzer" "${args[@]}" "$corpus" "$regressions" \
        >"$build/fuzz/$t.log" 2>&1
    echo $? >"$build/fuzz/$t.status"
}

# The figures of a finished run from its log: runs, coverage, corpus.
summary() {
    local t=$1 status
    status=$(cat "$build/fuzz/$t.status")
    local last runs cov ft corp
    last=$(grep -E '^#[0-9]+:?[[:space:]].*cov: ' "$build/fuzz/$t.log" | tail -n 1)
    runs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")
    cov=$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")
    ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
    corp=$(sed -nE 's/.* corp: ([0-9]+).*/\1/p' <<<"$last")
    local per_second=$((${runs:-0} / (seconds > 0 ? seconds : 1)))
    if [ "$status" = 0 ]; then
        echo "fuzz $t: ${seconds} s without a finding, ${runs:-0} runs (${per_second}/s)," \
            "cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}"
    else
        echo "fuzz $t: FOUND something (status $status); see $build/fuzz/$t.log and the" \
            "new file under tests/fuzz/regressions/$t/"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|ALARM|artifact_prefix|Test unit written)' \
            "$build/fuzz/$t.log" | head -n 8
    fi
    [ "$status" = 0 ]
}

mkdir -p "$build/fuzz"
pids=()
for t in "${targets[@]}"; do
    run_target "$t" &
    pids+=($!)
done
wait "${pids[@]}"
failed=0
for t in "${targets[@]}"; do
    summary "$t" || failed=1
done
exit $failed
