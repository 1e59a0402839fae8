#!/usr/bin/env bash
# The LV2 build runs the plug-in's factory to describe the plug-in in TTL files. Checks that the
# helper doing it writes the TTL files beside the library and leaves the home it runs in, and the
# temporary folder it works in, as they were.
set -euo pipefail
helper="$1"
library="$2"

[ -x "$helper" ] || { echo "no helper at $helper"; exit 1; }
[ -f "$library" ] || { echo "no LV2 library at $library"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/tmp" "$work/bundle"
cp "$library" "$work/bundle/"

HOME="$work/home" TMPDIR="$work/tmp" env -u XDG_CONFIG_HOME "$helper" "$work/bundle/$(basename "$library")"

for ttl in manifest.ttl dsp.ttl; do
    [ -s "$work/bundle/$ttl" ] || { echo "the helper wrote no $ttl"; exit 1; }
done
grep -q 'rdfs:label "noise gate"' "$work/bundle/dsp.ttl" || { echo "dsp.ttl lacks the host parameters"; exit 1; }

left=$(find "$work/home" "$work/tmp" -mindepth 1 | head)
[ -z "$left" ] || { echo "the helper left files behind:"; echo "$left"; exit 1; }
echo "the TTL files were written and the home was left alone"
