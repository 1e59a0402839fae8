#!/usr/bin/env bash
# Sets up, builds and runs every test, in two builds:
#  - build/ (the compiler's optimised build, as the plug-in ships): the plug-in with its artefact,
#    renderer and Standalone checks, the build's own checks (layers, formatting) and every suite on
#    the optimised core ("release.<suite>"); not the benchmarks, which no test runs;
#  - build-sanitized/ (clang 14): a fuzz build, JUCE and the core with AddressSanitizer, UBSan and
#    libFuzzer's coverage, reading through the libraries the fuzz targets read through (the LV2
#    libraries JUCE bundles, and expat and libzip compiled from Debian's source) instrumented as
#    scripts/fuzz.sh's build has them, with every suite on it (unprefixed), the fuzz targets
#    replaying their corpora, and the threaded suites once more on a ThreadSanitizer build of JUCE
#    and the core ("tsan.<suite>").
# The sanitized build is configured and compiled beside the optimised one, at a lower priority.
# GUI tests run on a virtual display. One CTest run takes both builds' tests, a few suites per
# process, and a short pass of every fuzz target (PELVANORE_CI_FUZZ_SECONDS each, 0 to leave it
# out), each target a test of its own: a finding fails the run and names its reproducer. Tests
# labelled "long" (the full forms of tests whose shorter form runs here) are left out: ctest -L
# long in either build folder runs them. At the end it prints the fuzz targets' runs, the time of
# each phase and the number of tests executed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELVANORE_BUILD_DIR:-$root/build}"
sanitized="${PELVANORE_SANITIZED_BUILD_DIR:-$build-sanitized}"
jobs="$(nproc)"

phases=()
phase_started=$SECONDS
finish_phase() {
    phases+=("$(printf '%-22s %5d s' "$1" $((SECONDS - phase_started)))")
    phase_started=$SECONDS
}
report() {
    echo
    echo "test: time per phase"
    printf '  %s\n' "${phases[@]}"
    printf '  %-22s %5d s\n' "total" "$SECONDS"
}
trap report EXIT

"$root/scripts/setup.sh"
finish_phase setup

# The sanitized build is configured while the optimised one builds, and compiles beside it at the
# lowest priority, with the cores that build leaves idle (one JUCE module or a link at a time,
# at its end): every compile step but those that need the JUCE objects and resource archives it
# takes from that build, which are there once it is done.
fuzz_seconds="${PELVANORE_CI_FUZZ_SECONDS:-5}"
sanitized_configured="$(mktemp)"
sanitized_early_log="$(mktemp)"
(
    until [ -f "$build/build.ninja" ]; do sleep 1; done
    cmake -S "$root" -B "$sanitized" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DPELVANORE_FUZZ=ON -DPELVANORE_TSAN_TESTS=ON -DPELVANORE_BUILD_PLUGIN=OFF \
        -DPELVANORE_BUILD_BENCHMARKS=OFF -DPELVANORE_BUILD_TOOLS=OFF \
        -DPELVANORE_PREBUILT_TEST_PLUGINS="$build/tests/plugin/hosted/artefacts" \
        -DPELVANORE_PREBUILT_SCANNER_CHILD="$build/tests/pelvanore_scanner_child" \
        -DPELVANORE_PREBUILT_JUCE_BUILD="$build" -DPELVANORE_FUZZ_RUN_SECONDS="$fuzz_seconds" \
        >"$sanitized_configured" 2>&1 || exit 1
    echo "configured" >>"$sanitized_configured"
    mapfile -t early < <(python3 "$root/scripts/ninja-early-targets.py" "$sanitized")
    # The instrumented libraries are projects of their own, which need nothing of the other build.
    early+=(pelvanore_expat_instrumented pelvanore_libzip_instrumented)
    nice -n 19 ninja -C "$sanitized" -j "$jobs" -k 0 "${early[@]}" >"$sanitized_early_log" 2>&1 &
    trap 'kill "$!" 2>/dev/null' TERM
    wait "$!" || true
) &
sanitized_early=$!
trap 'kill "$sanitized_early" 2>/dev/null || true; report' EXIT

"$root/scripts/build.sh" -DPELVANORE_TEST_SUITES=all -DPELVANORE_REPLAY_CORPORA=OFF -DPELVANORE_BUILD_BENCHMARKS=OFF
finish_phase "build optimised"

wait "$sanitized_early" || true
if [ "$(tail -1 "$sanitized_configured")" != "configured" ]; then
    cat "$sanitized_configured" >&2
    echo "test: configuring the sanitized build failed" >&2
    exit 1
fi
finish_phase "build sanitized"
cmake --build "$sanitized" --parallel "$jobs"
finish_phase "link sanitized"

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; report' EXIT
export DISPLAY="$display"

# The display gets a settings manager, as a desktop has: without one, JUCE's desktop starts a
# gsettings child process to ask for the theme each time it is made, that is in every test that
# makes it (with one, the suites of both builds took 17 % less processor time).
for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
settings_log="$(mktemp)"
"$build/tests/pelvanore_desktop_settings" >"$settings_log" 2>&1 &
settings_pid=$!
trap 'kill "$settings_pid" "$xvfb_pid" 2>/dev/null || true; report' EXIT
for _ in $(seq 100); do
    grep -q '^ready$' "$settings_log" && break
    kill -0 "$settings_pid" 2>/dev/null || { echo "test: the display runs without settings: $(cat "$settings_log")" >&2; break; }
    sleep 0.1
done

# Tests write settings and user folders into a home of their own.
test_home="$(mktemp -d)"
export HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config"

# Both builds' tests run in one CTest run, so that the costliest of either start first and the
# cores stay busy to the end: a folder whose CTestTestfile.cmake takes in both builds' tests.
tests="$(mktemp -d)"
printf 'subdirs("%s")\nsubdirs("%s")\n' "$build" "$sanitized" >"$tests/CTestTestfile.cmake"

# The number of tests the run executed, of the optimised build (its tests are named "release.",
# "plugin." and "build.") and of the sanitized one: each suite's "[==========] N tests from M test
# suites ran." (or "N test from ..."), and one for every test that is no GoogleTest program.
count_tests() {
    awk -v want="$1" '
        /^[0-9]+\/[0-9]+ Testing: / { mine = (($3 ~ /^(release|plugin|build)\./) == (want == "optimised")); if (mine) ++entries }
        mine && /^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran/ { cases += $2; ++gtest_entries }
        END { print cases + entries - gtest_entries }
    ' "$tests/Testing/Temporary/LastTest.log"
}

# The end-to-end checks spend most of their time waiting for a window, a click's effect or a child
# program's time-out, using a third of a core, and CTest, which starts the costliest tests first,
# runs them side by side: on a machine of few cores two tests more than there are cores keep the
# cores busy through those waits (on two cores the tests took 737 s, the cores idle 5% of it,
# against 882 s with one test more; when the tests were fewer, one more had taken 562 s against
# about 600 with none). With more cores there are enough other tests beside the checks: on eight,
# half as many again made the run longer (326 s against 244), so there it runs one test a core.
status=0
ctest_jobs="$jobs"
[ "$jobs" -ge 4 ] || ctest_jobs=$((jobs + 2))
# A test that keeps a core busy holds two slots and a check that mostly waits one
# (cmake/TestSuites.cmake): the busy tests run as many at once as above, and the waiting checks
# fill the rest.
ctest --test-dir "$tests" --output-on-failure --parallel "$((2 * ctest_jobs))" --label-exclude long || status=1
finish_phase "ctest (with fuzzing)"

sanitized_count="$(count_tests sanitized)"
optimised_count="$(count_tests optimised)"
echo "test: $((sanitized_count + optimised_count)) tests executed ($sanitized_count sanitized and" \
    "ThreadSanitizer, $optimised_count optimised and checks)"

if [ "$fuzz_seconds" -gt 0 ]; then
    "$root/scripts/fuzz.sh" --summary --build-dir "$sanitized" || status=1
fi

exit "$status"
