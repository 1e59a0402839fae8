#!/usr/bin/env bash
# Configures and builds everything (plug-in, core library, tools, tests, benchmarks) in build/.
# Extra arguments go to CMake, e.g. scripts/build.sh -DPELVANORE_GUITAR_EDITION=ON
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELVANORE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja "$@"
cmake --build "$build" --parallel "$(nproc)"
