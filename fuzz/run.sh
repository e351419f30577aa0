#!/usr/bin/env bash
# Runs one libFuzzer target for a time or until a number of executions, in one process or in several
# that share one corpus folder (each process reads the folder again as the others add to it).
#   fuzz/run.sh [--seconds S | --runs N] [--jobs J] TARGET OUT [SEED-FOLDER...]
# OUT holds corpus/NAME (kept from run to run), logs/NAME/job-K.log and artifacts/NAME/ (the inputs
# that made a process fail). The run fails when a process fails, and also when any output holds a
# sanitizer's "runtime error" line, a finding that did not end its process. Undefined behaviour ends
# the process (the build does not recover from it, and halt_on_error says the same at run time), so
# libFuzzer keeps the input. Prints the executions, the time taken and the executions per second.
set -euo pipefail

seconds=60 runs= jobs=1
while [ $# -gt 0 ]; do
    case $1 in
        --seconds) seconds=$2; runs=; shift 2 ;;
        --runs) runs=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --) shift; break ;;
        -*) echo "fuzz/run.sh: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
[ $# -ge 2 ] || { sed -n '4p' "$0" | sed 's/^# *//' >&2; exit 2; }
target=$1 out=$2
shift 2
for number in "$seconds" "$jobs" ${runs:+"$runs"}; do
    [[ $number =~ ^[1-9][0-9]*$ ]] || { echo "fuzz/run.sh: not a positive number: $number" >&2; exit 2; }
done

name=$(basename "$target")
corpus=$out/corpus/$name logs=$out/logs/$name artifacts=$out/artifacts/$name
mkdir -p "$corpus" "$logs" "$artifacts"
rm -f "$logs"/job-*.log

# Later sanitizer flags win over earlier ones: a caller's own options stay, except these.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:print_stacktrace=1

limit=(-max_total_time="$seconds")
[ -n "$runs" ] && limit=(-runs=$(((runs + jobs - 1) / jobs)))

pids=()
stop_jobs() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap stop_jobs EXIT

started=$(date +%s.%N)
for ((job = 1; job <= jobs; job++)); do
    "$target" "${limit[@]}" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "$@" >"$logs/job-$job.log" 2>&1 &
    pids+=($!)
done

failed=
for ((left = jobs; left > 0; left--)); do
    status=0
    finished=
    wait -n -p finished || status=$?
    if [ -z "$finished" ]; then
        # Under load wait -n can answer 127 while jobs are still to be counted (it no longer reports
        # a job bash has already reaped): each job is then asked by its pid. 127 there means that an
        # earlier wait -n took its status, which was 0, or the loop would have ended.
        for ((job = 1; job <= jobs; job++)); do
            status=0
            wait "${pids[job - 1]}" 2>/dev/null || status=$?
            if [ "$status" -ne 0 ] && [ "$status" -ne 127 ]; then
                failed=$job
                break
            fi
        done
        break
    fi
    if [ "$status" -ne 0 ]; then
        for ((job = 1; job <= jobs; job++)); do
            [ "${pids[job - 1]}" = "$finished" ] && failed=$job
        done
        break
    fi
done
stop_jobs
trap - EXIT
ended=$(date +%s.%N)

findings=$(grep -n -H 'runtime error' "$logs"/job-*.log || true)
if [ -n "$failed" ] || [ -n "$findings" ]; then
    [ -n "$failed" ] && { echo "$name: job $failed failed:"; tail -n 60 "$logs/job-$failed.log"; }
    [ -n "$findings" ] && { echo "$name: undefined behaviour reported:"; echo "$findings"; }
    echo "$name: logs in $logs, inputs kept in $artifacts:"
    ls -l "$artifacts"
    exit 1
fi

executions=$(awk '/^stat::number_of_executed_units:/ { total += $2 } END { print total + 0 }' "$logs"/job-*.log)
coverage=$(sed -n -E 's/^#[0-9]+[[:space:]]+DONE[[:space:]]+//p' "$logs/job-1.log" | tail -n 1)
awk -v name="$name" -v runs="$executions" -v start="$started" -v end="$ended" -v jobs="$jobs" -v coverage="$coverage" \
    'BEGIN { time = end - start; printf "%s: %d executions in %.0f s over %d job(s), %.0f/s (%.0f/s a job); %s\n",
             name, runs, time, jobs, runs / time, runs / time / jobs, coverage }'
