#!/usr/bin/env bash
# Checks with lilv that an LV2 bundle declares the expected plug-in URI, with MIDI ports.
set -euo pipefail
bundle="$1"
uri="$2"
[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
export LV2_PATH="$(dirname "$bundle")"
listed=$(lv2ls)
grep -qxF "$uri" <<<"$listed" || { echo "lv2ls does not list $uri, only:"; echo "$listed"; exit 1; }
info=$(lv2info "$uri")
grep -q "Name:" <<<"$info" || { echo "lv2info gave no name"; exit 1; }
grep -q "atom#AtomPort" <<<"$info" || { echo "lv2info lists no MIDI (atom) port"; exit 1; }
echo "LV2 bundle lists $uri"
