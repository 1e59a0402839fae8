#!/usr/bin/env bash
# Sets up, builds, and runs the bundled example recording through the whole plug-in with the
# command-line renderer: it lists the MIDI the plug-in sends and writes it as a standard MIDI file.
# The plug-in keeps its settings and log where it always does ($XDG_CONFIG_HOME/Pelvanore).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELVANORE_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

artefacts="$build/Pelvanore_artefacts/Release"
echo
echo "Plug-in artefacts:"
find "$artefacts/VST3" "$artefacts/LV2" "$artefacts/Standalone" -maxdepth 1 -mindepth 1 -print

echo
"$build/tools/render/pelvanore_render" --midi "$build/bass-line-notes.mid" "$root/examples/bass-line.flac"
