#!/usr/bin/env bash
# Validates the LV2 bundle's Turtle files against the LV2 vocabularies installed on the system, with
# lv2_validate (Debian lv2-dev, with sord_validate from sordi) and checks that every host control
# is a parameter of its own: as many distinct parameters as there are controls, each writable by
# the host, each with its own label. The errors lv2_validate may still report are JUCE's own
# (its LV2 wrapper writes them for every plug-in) and are listed below; any other fails.
set -euo pipefail
bundle="$1"
uri="$2"
controls="$3"

[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
command -v lv2_validate >/dev/null || { echo "lv2_validate is missing (Debian lv2-dev)"; exit 1; }
command -v sord_validate >/dev/null || { echo "sord_validate is missing (Debian sordi)"; exit 1; }
command -v sordi >/dev/null || { echo "sordi is missing (Debian sordi)"; exit 1; }

# JUCE's own: the plug-in's doap:maintainer and doap:release (its subject is an lv2:Plugin, not a
# doap:Project), the UI's ui:noUserResize as extension data and opts:interface as a feature, and
# the state's unlabelled program property.
allowed=(
    "Subject not in domain <http://usefulinc.com/ns/doap#Project> | $uri | http://usefulinc.com/ns/doap#maintainer"
    "Subject not in domain <http://usefulinc.com/ns/doap#Project> | $uri | http://usefulinc.com/ns/doap#release"
    "Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData> | $uri:UI | http://lv2plug.in/ns/lv2core#extensionData | http://lv2plug.in/ns/extensions/ui#noUserResize"
    "Object not in range <http://lv2plug.in/ns/lv2core#Feature> | $uri:UI | http://lv2plug.in/ns/lv2core#optionalFeature | http://lv2plug.in/ns/ext/options#interface"
    "Use of undefined property | $uri:Program"
    "Property <$uri:Program> has no label | $uri:Program"
)

ttls=()
for ttl in "$bundle"/*.ttl; do ttls+=("$ttl"); done
report="$(lv2_validate "${ttls[@]}" 2>&1 || true)"

# One line per error: its message and the non-blank lines under it, blank nodes ("b12") and the
# object "0" of the program property left out.
errors="$(awk '
    function flush() { if (entry != "") print entry; entry = "" }
    /^error: / { flush(); entry = substr($0, 8); next }
    /^Found / { flush(); next }
    /^Skipping / { next }
    entry != "" {
        line = $0; gsub(/^[ \t]+|[ \t]+$/, "", line)
        if (line != "" && line !~ /^b[0-9]+$/ && line != "0") entry = entry " | " line
    }
    END { flush() }' <<<"$report")"

failed=0
while IFS= read -r error; do
    [ -n "$error" ] || continue
    known=0
    for pattern in "${allowed[@]}"; do
        [ "$error" = "$pattern" ] && known=1
    done
    if [ "$known" -eq 0 ]; then
        echo "lv2_validate: $error"
        failed=1
    fi
done <<<"$errors"

if [ "$failed" -ne 0 ]; then
    echo "lv2_validate reports errors beyond JUCE's own:"
    echo "$report" | tail -n 40
    exit 1
fi

# Every control a parameter of its own.
triples="$(sordi "file://$(cd "$bundle" && pwd)/dsp.ttl")"
parameters="$(grep -F '<http://lv2plug.in/ns/lv2core#Parameter>' <<<"$triples" | awk '{ print $1 }' | sort -u)"
writable="$(grep -F '<http://lv2plug.in/ns/ext/patch#writable>' <<<"$triples" | awk '{ print $3 }' | sort -u)"
labels="$(grep -F '<http://www.w3.org/2000/01/rdf-schema#label>' <<<"$triples" |
          grep -F -f <(sed 's/^<//; s/>$//' <<<"$parameters") | awk '{ $1 = ""; $2 = ""; print }' | sort -u)"

count() { grep -c . <<<"$1" || true; }

[ "$(count "$parameters")" -eq "$controls" ] ||
    { echo "$(count "$parameters") distinct parameters for $controls controls:"; echo "$parameters"; exit 1; }
[ "$(count "$writable")" -eq "$controls" ] ||
    { echo "$(count "$writable") writable parameters for $controls controls:"; echo "$writable"; exit 1; }
[ "$writable" = "$parameters" ] || { echo "the writable parameters are not the declared ones"; exit 1; }
[ "$(count "$labels")" -eq "$controls" ] ||
    { echo "$(count "$labels") distinct labels for $controls controls:"; echo "$labels"; exit 1; }

echo "lv2_validate finds only JUCE's own errors; each of the $controls controls is a parameter of its own"
