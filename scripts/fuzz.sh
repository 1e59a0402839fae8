#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang 14 (AddressSanitizer, UndefinedBehaviorSanitizer
# and coverage instrumentation over JUCE, the core and the libraries they read outside data
# through: cmake/InstrumentedLibraries.cmake) in a build folder of their own, and runs
# every target for a bounded time, one after the other. Targets are found by name: each
# fuzz/<Name>Fuzz.cpp is the target <name> (fuzz/CMakeLists.txt says how), with its seed corpus
# fuzz/corpus/<name>/ and the libFuzzer flags of fuzz/<Name>Fuzz.options.
#
#   scripts/fuzz.sh [--seconds N] [--target NAME]... [--build-dir DIR] [--jobs N] [--parallel N]
#                   [--no-build] [--summary]
#
#   --seconds N    fuzzing time per target (default 30)
#   --target NAME  run only this target (repeatable; default: all)
#   --build-dir    the fuzz build (default: build-fuzz in the repository, or $PELVANORE_FUZZ_BUILD_DIR)
#   --jobs N       parallel compile jobs (default: the number of cores, or $PELVANORE_FUZZ_JOBS)
#   --parallel N   targets fuzzing at the same time (default: the number of cores)
#   --no-build     run what is built
#   --summary      run nothing: list what the last runs of the targets found (each target's
#                  runs, coverage and corpus, and any finding), as after a run
#
# A fuzz build with tests and PELVANORE_FUZZ_RUN_SECONDS has each target's run as a CTest test
# of its own (fuzz.<name>.Fuzzes, through this script), which the test script runs beside the
# other tests and then lists with --summary.
#
# New inputs go to <build>/corpus/<name>/, so the committed seeds stay as they are. A finding (a
# crash, a failed check, a hang past the per-input timeout, an out-of-memory or a leak) is kept in
# <build>/findings/<name>/; the run names it with the command that reproduces it and ends with
# status 1. Mend a finding at its root and add the input to the target's seed corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

seconds=30
build="${PELVANORE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
jobs="${PELVANORE_FUZZ_JOBS:-$(nproc)}"
parallel="$(nproc)"
only=()
compile=1
summary_only=0
timeout_seconds=10 # per input: no real input takes that long
rss_limit_mb=2048

while [[ $# -gt 0 ]]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        --seconds=*) seconds="${1#*=}"; shift ;;
        --target) only+=("$2"); shift 2 ;;
        --target=*) only+=("${1#*=}"); shift ;;
        --build-dir) build="$2"; shift 2 ;;
        --build-dir=*) build="${1#*=}"; shift ;;
        --jobs) jobs="$2"; shift 2 ;;
        --jobs=*) jobs="${1#*=}"; shift ;;
        --parallel) parallel="$2"; shift 2 ;;
        --parallel=*) parallel="${1#*=}"; shift ;;
        --no-build) compile=0; shift ;;
        --summary) summary_only=1; compile=0; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) echo "fuzz: unknown argument: $1" >&2; exit 2 ;;
    esac
done

if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [[ "$seconds" -lt 1 ]]; then
    echo "fuzz: --seconds takes a whole number of seconds, at least 1" >&2
    exit 2
fi
if ! [[ "$parallel" =~ ^[0-9]+$ ]] || [[ "$parallel" -lt 1 ]]; then
    echo "fuzz: --parallel takes a whole number of targets, at least 1" >&2
    exit 2
fi

# "HostStateFuzz.cpp" is the target "host-state".
target_name() {
    local base
    base="$(basename "$1" .cpp)"
    base="${base%Fuzz}"
    sed -E 's/([a-z0-9])([A-Z])/\1-\2/g' <<< "$base" | tr '[:upper:]' '[:lower:]'
}

sources=()
names=()
for source in "$root"/fuzz/*Fuzz.cpp; do
    [[ -e "$source" ]] || continue
    name="$(target_name "$source")"
    if [[ ${#only[@]} -gt 0 ]] && [[ ! " ${only[*]} " == *" $name "* ]]; then
        continue
    fi
    sources+=("$source")
    names+=("$name")
done

if [[ ${#names[@]} -eq 0 ]]; then
    echo "fuzz: no fuzz target matches${only[*]:+: ${only[*]}}" >&2
    exit 2
fi

if [[ $compile -eq 1 ]]; then
    if ! command -v clang++-14 >/dev/null; then
        echo "fuzz: clang++-14 is missing (scripts/setup.sh installs clang-14 and libfuzzer-14-dev)" >&2
        exit 1
    fi

    cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Release \
        -DPELVANORE_FUZZ=ON -DPELVANORE_BUILD_PLUGIN=OFF -DPELVANORE_BUILD_TESTS=OFF \
        -DPELVANORE_BUILD_BENCHMARKS=OFF -DPELVANORE_BUILD_TOOLS=OFF >/dev/null
    targets=()
    for name in "${names[@]}"; do targets+=("$name-fuzz"); done
    cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"
fi

# libFuzzer's flags from a target's options file: one a line, comments and blank lines left out.
options_of() {
    local file="${1%.cpp}.options"
    [[ -f "$file" ]] || return 0
    sed -e 's/#.*//' -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' "$file" | grep -v '^$' || true
}

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

cd "$root" # the options name their files from the repository's root

# fuzz_one INDEX: runs one target and writes its summary line (and, for a finding, its report) to
# files of its own, so that targets running side by side never mix their output.
fuzz_one() {
    local i="$1"
    local name="${names[$i]}"
    local source="${sources[$i]}"
    local program="$build/fuzz/$name-fuzz"
    local seeds="$root/fuzz/corpus/$name"
    local corpus="$build/corpus/$name"
    local findings="$build/findings/$name"
    local log="$build/logs/$name.log"
    local result="$build/results/$name"
    mkdir -p "$corpus" "$findings" "$(dirname "$log")" "$(dirname "$result")"
    rm -f "$result.line" "$result.failed" "$result.report"

    if [[ ! -x "$program" ]]; then
        echo "fuzz: $name: $program is not built" >"$result.report"
        echo "$name (not built)" >"$result.failed"
        return
    fi

    if [[ ! -d "$seeds" ]]; then
        echo "fuzz: $name: its seed corpus fuzz/corpus/$name/ is missing" >"$result.report"
        echo "$name (no seed corpus)" >"$result.failed"
        return
    fi

    local extra
    mapfile -t extra < <(options_of "$source")

    local status=0
    "$program" -max_total_time="$seconds" -timeout="$timeout_seconds" -rss_limit_mb="$rss_limit_mb" \
        -print_final_stats=1 -artifact_prefix="$findings/" "${extra[@]}" "$corpus" "$seeds" >"$log" 2>&1 || status=$?

    local runs last cov ft corp line
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    last="$(grep -E '^#[0-9]+' "$log" | tail -1 || true)"
    cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$last")"
    ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<< "$last")"
    corp="$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<< "$last")"
    line="$(printf '%-18s %12s runs  cov %6s  ft %7s  corpus %6s' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}")"

    if [[ $status -ne 0 ]]; then
        local artefact
        artefact="$(ls -t "$findings"/{crash,timeout,oom,leak}-* 2>/dev/null | head -1 || true)"
        {
            echo "fuzz: FINDING in $name (exit status $status)"
            grep -E 'ERROR: |SUMMARY: |fuzz check failed|runtime error' "$log" | head -5 | sed 's/^/    /' || true
            if [[ -n "$artefact" ]]; then
                echo "    reproducer: $artefact"
                echo "    reproduce:  (cd $root && $program ${extra[*]} $artefact)"
            fi
            echo "    full report: $log"
        } >"$result.report"
        echo "$name${artefact:+: $artefact}" >"$result.failed"
        line="$line  FINDING"
    fi

    echo "$line" >"$result.line"
}

if [[ $summary_only -eq 0 ]]; then
    echo "fuzz: ${#names[@]} target(s), $seconds s each, $parallel at a time (logs: $build/logs/)"
    running=0
    for i in "${!names[@]}"; do
        if [[ $running -ge $parallel ]]; then
            wait -n || true
            running=$((running - 1))
        fi
        fuzz_one "$i" &
        running=$((running + 1))
    done
    wait
fi

failed=()
summary=()
for name in "${names[@]}"; do
    result="$build/results/$name"
    [[ -f "$result.report" ]] && cat "$result.report" >&2
    [[ -f "$result.line" ]] && summary+=("$(cat "$result.line")")
    [[ -f "$result.failed" ]] && failed+=("$(cat "$result.failed")")
done

echo
if [[ $summary_only -eq 0 ]]; then
    echo "fuzz: ${#names[@]} target(s), $seconds s each"
else
    echo "fuzz: ${#summary[@]} of ${#names[@]} target(s) ran (logs: $build/logs/)"
fi
[[ ${#summary[@]} -eq 0 ]] || printf '  %s\n' "${summary[@]}"

if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz: findings:" >&2
    printf '  %s\n' "${failed[@]}" >&2
    exit 1
fi

echo "fuzz: no findings"
