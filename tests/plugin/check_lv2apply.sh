#!/usr/bin/env bash
# Runs Debian's lv2apply (lilv-utils) with the LV2 bundle over a WAV file, in a home of its own.
#
# When lv2apply runs the bundle, it must succeed and give, for every frame of the input, what the
# audio chain makes of it with the rack a fresh home holds: no module is loaded, the guitar chain
# does not run and the mix is silence.
#
# lv2apply runs only plug-ins whose ports are all audio or control ports (any other must be
# optional), and it gives a plug-in no host features at all. A plug-in made with JUCE has MIDI
# (atom) ports that are not optional and requires the URID map, the options and bounded block
# lengths, so lv2apply refuses it before making an instance. That refusal, and no other failure,
# is accepted here, checked against what lv2info says of the bundle; the bundle then runs in the
# small lilv host of plugin.Lv2HostRunsTheExample, which gives it what lv2apply lacks.
set -euo pipefail
bundle="$1"
uri="$2"
frames=44100

[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
bundle="$(cd "$bundle" && pwd)"
command -v lv2apply >/dev/null || { echo "lv2apply (lilv-utils) is not installed"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LV2_PATH="$(dirname "$bundle")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"

# A second of stereo noise as a 16-bit 44.1 kHz WAV file.
le() { local value=$1 bytes=$2; for ((i = 0; i < bytes; ++i)); do printf "\\$(printf '%03o' $(((value >> (8 * i)) & 255)))"; done; }
input="$work/in.wav"
dataBytes=$((frames * 4))
{
    printf 'RIFF'; le $((36 + dataBytes)) 4; printf 'WAVEfmt '; le 16 4
    le 1 2; le 2 2; le 44100 4; le $((44100 * 4)) 4; le 4 2; le 16 2
    printf 'data'; le "$dataBytes" 4
    head -c "$dataBytes" /dev/urandom
} > "$input"

info=$(lv2info "$uri")
output="$work/out.wav"
status=0
lv2apply -i "$input" -o "$output" "$uri" > "$work/stdout" 2> "$work/stderr" || status=$?

if [ "$status" -eq 0 ]; then
    [ -f "$output" ] || { echo "lv2apply succeeded but wrote no $output"; exit 1; }
    description=$(file "$output")
    grep -q "stereo 44100 Hz" <<<"$description" || { echo "unexpected output file: $description"; exit 1; }
    [ "$(stat -c %s "$output")" -eq "$(stat -c %s "$input")" ] || { echo "the output is not as long as the input"; exit 1; }
    nonZero=$(tail -c "$dataBytes" "$output" | tr -d '\000' | wc -c)
    [ "$nonZero" -eq 0 ] || { echo "the empty rack must give silence; $nonZero bytes of the output are not zero"; exit 1; }
    echo "lv2apply ran the LV2 bundle over a WAV file and gave the empty rack's silence"
    exit 0
fi

# The refusal: exit status 5, an atom port named, before any output was written.
[ "$status" -eq 5 ] || { echo "lv2apply failed with status $status:"; cat "$work/stderr"; exit 1; }
port=$(sed -n 's/^error: Port \([0-9]*\) has unsupported type$/\1/p' "$work/stderr")
[ -n "$port" ] || { echo "lv2apply failed for another reason than a port type:"; cat "$work/stderr"; exit 1; }
awk -v port="Port $port:" '$0 ~ "^\t" port "$" { inPort = 1; next } /^\tPort [0-9]+:$/ { inPort = 0 }
     inPort && /atom#AtomPort/ { found = 1 } END { exit !found }' <<<"$info" \
    || { echo "lv2apply refused port $port, which lv2info does not list as an atom (MIDI) port"; exit 1; }
[ ! -e "$output" ] || { echo "lv2apply wrote $output although it refused the plug-in"; exit 1; }

for feature in urid#map options#options buf-size#boundedBlockLength; do
    sed -n '/Required Features:/,/Optional Features:/p' <<<"$info" | grep -q "$feature" \
        || { echo "lv2info does not list $feature among the required features"; exit 1; }
done

echo "$(lv2apply --version 2>/dev/null | head -n 1) refuses the bundle's MIDI port $port and gives no" \
     "host features (the bundle requires urid:map, options and boundedBlockLength): the lilv host test runs it instead"
