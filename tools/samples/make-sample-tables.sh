#!/usr/bin/env bash
# Makes the electric piano's and the piano's sample tables, resources/instruments/epiano.flac and
# piano.flac, from Debian's FluidR3 GM soundfont ("Electric Piano 1" and "Acoustic Grand Piano")
# rendered by fluidsynth. Run once when the tables' layout changes; the results are committed and
# the plug-in build reads only them. Needs the Debian packages fluidsynth and fluid-soundfont-gm
# (install them for this script only: the build does not need them).
#
# Usage: tools/samples/make-sample-tables.sh [build folder]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2

for tool in fluidsynth cmake; do
    command -v "$tool" >/dev/null || { echo "make-sample-tables: $tool is missing" >&2; exit 1; }
done
[[ -f "$soundfont" ]] || { echo "make-sample-tables: $soundfont is missing (package fluid-soundfont-gm)" >&2; exit 1; }
[[ -f "$build/CMakeCache.txt" ]] || cmake -S "$root" -B "$build" -G Ninja -DPELVANORE_BUILD_PLUGIN=OFF
cmake --build "$build" --target SampleTableBuilder

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$root/resources/instruments"

for instrument in epiano piano; do
    "$build/tools/samples/SampleTableBuilder" "$instrument" "$soundfont" "$work/$instrument" \
        "$root/resources/instruments/$instrument.flac"
done
