#!/usr/bin/env bash
# Sets up, builds, and shows the plug-in artefacts.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${PELVANORE_BUILD_DIR:-$root/build}"

"$root/scripts/setup.sh"
"$root/scripts/build.sh"

artefacts="$build/Pelvanore_artefacts/Release"
echo
echo "Plug-in artefacts:"
find "$artefacts/VST3" "$artefacts/LV2" "$artefacts/Standalone" -maxdepth 1 -mindepth 1 -print
