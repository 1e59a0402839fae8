#!/usr/bin/env bash
# Configures and builds everything (plug-in, core library, tools, tests, benchmarks) in build/, with
# clang 14 (scripts/setup.sh installs it).
# Extra arguments go to CMake, e.g. scripts/build.sh -DPELVANORE_GUITAR_EDITION=ON
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELVANORE_BUILD_DIR:-$root/build}"
# clang 14 builds everything (the plug-in, the tests, the fuzz targets), unless the arguments
# choose a compiler or the build folder was made with another.
compilers=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
if [[ " $* " == *" -DCMAKE_CXX_COMPILER="* ]] || [[ -f "$build/CMakeCache.txt" ]]; then
    compilers=()
fi
cmake -S "$root" -B "$build" -G Ninja "${compilers[@]}" "$@"
cmake --build "$build" --parallel "$(nproc)"
