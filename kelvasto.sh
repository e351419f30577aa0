#!/usr/bin/env bash
# Kelvasto's one entry point: set-up, builds, tests, benchmarks, fuzzing and running the program.
#   ./kelvasto.sh test               install what is missing, build both targets, run every test
#   ./kelvasto.sh run [documents...] build what is missing and start the program (under Wine here)
# Further subcommands: setup, build [native|asan|windows|fuzz|all], bench, fuzz [SECONDS] [--runs N]
# [--jobs J], help.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
DEPS=${KELVASTO_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/kelvasto}
BUILD=$ROOT/build
JOBS=${KELVASTO_JOBS:-$(nproc 2>/dev/null || echo 2)}
export KELVASTO_DEPS=$DEPS

log() { printf '\033[1m== %s\033[0m\n' "$*" >&2; }
die() { printf 'kelvasto.sh: %s\n' "$*" >&2; exit 1; }

source "$ROOT/tools/setup.sh"
source "$ROOT/tools/wine.sh"

# The value a build folder's cache holds for a variable (empty when none).
cached_value() {  # cached_value BUILD-FOLDER NAME
    sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" 2>/dev/null | head -n 1
}

configure() {  # configure NAME [cmake options...]
    local name=$1; shift
    local dir=$BUILD/$name
    local dependencies=(-DKELVASTO_MINIZIP_DIR="$MINIZIP_DIR" -DKELVASTO_EXPAT_DIR="$EXPAT_DIR")
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$ROOT" -B "$dir" -G Ninja "${dependencies[@]}" "$@" >/dev/null
    elif [ "$(cached_value "$dir" KELVASTO_MINIZIP_DIR)" != "$MINIZIP_DIR" ] ||
         [ "$(cached_value "$dir" KELVASTO_EXPAT_DIR)" != "$EXPAT_DIR" ]; then
        # A build folder made before the checkout needed a dependency folder learns it here.
        cmake -S "$ROOT" -B "$dir" "${dependencies[@]}" >/dev/null
    fi
}

build_native() {
    configure native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVASTO_BENCH=ON
    cmake --build "$BUILD/native" -j "$JOBS"
}

build_asan() {
    configure asan -DCMAKE_BUILD_TYPE=Debug -DKELVASTO_SANITIZE=ON
    cmake --build "$BUILD/asan" -j "$JOBS"
}

build_windows() {
    build_native  # the Windows build takes its build-time tools from the native one
    configure windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
        -DKELVASTO_HOST_TOOLS_DIR="$BUILD/native/bin"
    cmake --build "$BUILD/windows" -j "$JOBS"
}

build_fuzz() {
    configure fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKELVASTO_FUZZ=ON -DKELVASTO_TESTS=OFF -DKELVASTO_HOST_TOOLS_DIR="$BUILD/native/bin"
    cmake --build "$BUILD/fuzz" -j "$JOBS"
}

run_ctest() {  # run_ctest BUILD-NAME
    ctest --test-dir "$BUILD/$1" --output-on-failure -j "$JOBS" --timeout 600
}

fuzz_targets() { find "$BUILD/fuzz/bin" -maxdepth 1 -name '*_fuzz' -type f -perm -u+x | sort; }

# Every target in turn through fuzz/run.sh, JOBS processes each unless --jobs says otherwise:
# run_fuzz JOBS [SECONDS] [--runs N] [--jobs J] (60 s a target; --runs N: N executions a target).
run_fuzz() {
    local jobs=$1 target started=$SECONDS
    shift
    if [[ ${1:-} =~ ^[0-9]+$ ]]; then set -- --seconds "$@"; fi
    for target in $(fuzz_targets); do
        log "fuzz $(basename "$target") $*"
        "$ROOT/fuzz/run.sh" --jobs "$jobs" "$@" "$target" "$BUILD/fuzz" $(fuzz_seeds "$(basename "$target")") ||
            die "fuzzer $(basename "$target") failed"
    done
    log "every fuzz target passed ($((SECONDS - started)) s in all)"
}

# Seed folders for a fuzz target: its own seeds in the repo and, where present, the shared corpus.
fuzz_seeds() {
    local seeds=$ROOT/fuzz/seeds/${1%_fuzz}
    [ -d "$seeds" ] && echo "$seeds"
    return 0
}

cmd_test() {
    "$ROOT/tools/check-layout.sh"
    setup_all
    log "native build and tests"
    build_native
    run_ctest native
    log "sanitizer build and tests"
    build_asan
    run_ctest asan
    log "Windows build and tests under Wine"
    build_windows
    wine_session_start
    trap wine_session_stop EXIT
    run_ctest windows
    wine_session_stop
    trap - EXIT
    log "fuzz smoke run"
    build_fuzz
    run_fuzz 1 5
    log "all tests passed"
}

cmd_bench() {
    setup_native
    build_native
    # The engine benchmark's generated document trees, written once (a tree counts as written when
    # its marker file beside it exists, so an interrupted generation starts again).
    local count tree trees=
    if command -v python3 >/dev/null; then
        for count in 1000 5000 20000; do
            tree=$BUILD/bench-data/docs-$count
            if [ ! -f "$tree.complete" ]; then
                log "generating $count documents into $tree"
                rm -rf "$tree"
                python3 "$ROOT/tools/make_documents.py" "$count" "$tree"
                touch "$tree.complete"
            fi
            trees=${trees:+$trees:}$tree
        done
    else
        log "no python3: the engine benchmark runs over the corpus only"
    fi
    export KELVASTO_BENCH_TREES=$trees
    local bench
    for bench in "$BUILD"/native/bin/*_bench; do
        [ -x "$bench" ] || continue
        log "$(basename "$bench")"
        "$bench" "$@"
    done
    bench_windows_program
}

# The Windows program's own benchmark under Wine, when the cross compiler and Wine are installed:
# starts of the program, drops, thumbnails and the interface's answers while the workers run, over
# the 1000-document tree (Import scans the 5000-document one).
bench_windows_program() {
    local tool
    for tool in x86_64-w64-mingw32-g++-posix wine wineserver; do
        if ! command -v "$tool" >/dev/null; then
            log "no $tool: the Windows program's benchmark is skipped (./kelvasto.sh setup installs it)"
            return 0
        fi
    done
    if [ -z "${DISPLAY:-}" ] && ! command -v Xvfb >/dev/null; then
        log "no display and no Xvfb: the Windows program's benchmark is skipped"
        return 0
    fi
    local count tree arguments=()
    for count in 1000 5000; do
        tree=$BUILD/bench-data/docs-$count
        [ -f "$tree.complete" ] && arguments+=("$(wine_path "$tree")")
    done
    if [ ${#arguments[@]} -eq 0 ]; then
        log "no generated document trees (python3 writes them): the Windows program's benchmark is skipped"
        return 0
    fi
    wine_prefix_setup
    log "Windows build for the program's benchmark"
    build_windows
    log "kelvasto_app_bench under Wine"
    wine_session_start
    trap wine_session_stop EXIT
    wine "$BUILD/windows/bin/kelvasto_app_bench.exe" "${arguments[@]}" </dev/null
    wine_session_stop
    trap - EXIT
}

usage() { sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; }

case ${1:-help} in
    setup) setup_all ;;
    build)
        setup_all
        case ${2:-all} in
            native) build_native ;;
            asan) build_asan ;;
            windows) build_windows ;;
            fuzz) build_native; build_fuzz ;;
            all) build_native; build_asan; build_windows ;;
            *) die "unknown build '${2}'" ;;
        esac ;;
    test) cmd_test ;;
    bench) shift; cmd_bench "$@" ;;
    fuzz) shift; setup_native; build_native; build_fuzz; run_fuzz "$JOBS" "$@" ;;
    run) shift; setup_all; build_windows; wine_run_program "$@" ;;
    help|-h|--help) usage ;;
    *) usage; exit 2 ;;
esac
