#!/usr/bin/env bash
# Checks fuzz/run.sh with stand-in targets (shell scripts that answer as libFuzzer would): the
# executions of parallel jobs add up, a "runtime error" line fails a run whose processes all succeed,
# a failing job stops the others, and undefined behaviour is made to halt.
set -euo pipefail

run=$(cd "$(dirname "$0")" && pwd)/run.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# A stand-in target: BODY runs with the arguments as "$@" and $scratch as $dir.
make_target() {  # make_target NAME BODY
    printf '#!/usr/bin/env bash\ndir=%q\n%s\n' "$scratch" "$2" >"$scratch/$1"
    chmod +x "$scratch/$1"
}

# Reports its -runs value as its executions, and what it was given.
make_target counting_fuzz '
for argument; do case $argument in -runs=*) runs=${argument#-runs=} ;; esac; done
echo "$*" >>"$dir/counting-arguments"
echo "UBSAN_OPTIONS=$UBSAN_OPTIONS" >>"$dir/counting-arguments"
echo "#$runs DONE cov: 7 ft: 9 corp: 3/12b lim: 4 exec/s: 1 rss: 1Mb"
echo "stat::number_of_executed_units: $runs"'
if ! output=$(UBSAN_OPTIONS=halt_on_error=0 "$run" --runs 1000 --jobs 3 "$scratch/counting_fuzz" "$scratch/out" seeds); then
    fail "a clean parallel run failed: $output"
fi
[[ $output == "counting_fuzz: 1002 executions in "*" over 3 job(s), "*"cov: 7 ft: 9 corp: 3/12b"* ]] ||
    fail "the executions of three jobs of 334 runs are not summed up: $output"
[ "$(grep -c -- "-runs=334 .*-artifact_prefix=$scratch/out/artifacts/counting_fuzz/ $scratch/out/corpus/counting_fuzz seeds$" \
    "$scratch/counting-arguments")" -eq 3 ] || fail "the jobs were not given their share, corpus and seeds: $(cat "$scratch/counting-arguments")"
grep -q '^UBSAN_OPTIONS=halt_on_error=0:halt_on_error=1' "$scratch/counting-arguments" ||
    fail "undefined behaviour is not made to halt: $(grep UBSAN "$scratch/counting-arguments")"

# A finding that did not end the process.
make_target recovering_fuzz '
echo "archive/tar.cpp:12:5: runtime error: shift exponent 40 is too large for 32-bit type"
echo "stat::number_of_executed_units: 5"'
if output=$("$run" --seconds 1 "$scratch/recovering_fuzz" "$scratch/out"); then
    fail "a run with a runtime error line succeeded: $output"
elif [[ $output != *"undefined behaviour reported"*"job-1.log:1:archive/tar.cpp:12:5: runtime error"* ]]; then
    fail "the runtime error line is not shown: $output"
fi

# The first job fails at once; the others would wait until they are stopped.
make_target failing_fuzz '
echo $$ >>"$dir/failing-pids"
if mkdir "$dir/failing-first" 2>/dev/null; then
    echo "==1== ERROR: AddressSanitizer: heap-buffer-overflow"
    exit 1
fi
exec sleep 120'
# The others sleep for 120 s; a run that does not stop them is ended after 60.
if output=$(timeout 60 "$run" --seconds 600 --jobs 3 "$scratch/failing_fuzz" "$scratch/out"); then
    fail "a run with a failing job succeeded: $output"
elif [ -z "$output" ]; then
    fail "a run with a failing job did not stop the other jobs"
elif [[ $output != *"job "[123]" failed:"*"ERROR: AddressSanitizer: heap-buffer-overflow"* ]]; then
    fail "the failing job's log is not shown: $output"
fi
while read -r pid; do
    if kill -0 "$pid" 2>/dev/null; then
        fail "job process $pid still runs after the run failed"
    fi
done <"$scratch/failing-pids"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) of fuzz/run.sh failed" >&2
    exit 1
fi
echo "fuzz/run.sh: all checks passed"
