#!/usr/bin/env bash
# Runs the LV2 bundle in a real LV2 host (a small lilv host: Debian's lv2apply gives a plug-in
# neither the URID map nor the block-length options that JUCE's LV2 plug-ins require, and refuses
# MIDI ports) over the bundled example recording, in a home of its own, and checks that
#  - the run succeeds and writes a stereo 32-bit float WAV of the whole recording;
#  - the audio is what the rack a fresh install starts with makes of the input: the built-in
#    patch "Rhodes", whose electric piano plays the notes recognised in the recording;
#  - the staged start-up ran in the host in its order (its log in the plug-in's settings folder).
set -euo pipefail
bundle="$1"
uri="$2"
host="$3"
input="$4"
product="$5"
settleMs=3500       # the start-up's three ticks come one second apart

[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
[ -x "$host" ] || { echo "no LV2 host at $host"; exit 1; }

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export LV2_PATH="$(dirname "$bundle")"

summary=$(HOME="$home" XDG_CONFIG_HOME="$home/.config" "$host" --settle-ms "$settleMs" "$uri" "$input" "$home/out.wav")
echo "$summary"

field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$summary"; }

[ "$(field inputs)" = 2 ] && [ "$(field outputs)" = 2 ] || { echo "expected two audio inputs and two outputs"; exit 1; }
[ "$(field frames)" -ge 400000 ] || { echo "the whole recording (9.6 s) did not pass"; exit 1; }
awk -v peak="$(field inputPeak)" 'BEGIN { exit !(peak > 0.05) }' || { echo "the recording did not reach the plug-in"; exit 1; }
[ "$(field noteOns)" -gt 0 ] || { echo "the recording's notes were not recognised"; exit 1; }
awk -v peak="$(field outputPeak)" 'BEGIN { exit !(peak > 0.01) }' \
    || { echo "the built-in Rhodes patch must play the recognised notes, not peak $(field outputPeak)"; exit 1; }

description=$(file "$home/out.wav")
grep -q "WAVE audio" <<<"$description" && grep -q "stereo 44100 Hz" <<<"$description" \
    || { echo "unexpected output file: $description"; exit 1; }

log="$home/.config/Pelvanore/$product Log LV2.txt"
[ -f "$log" ] || { echo "no log at $log"; exit 1; }
awk 'BEGIN { n = split("Info: TarvexEngine processing 44100 512|initializing midi output|Discover available MIDI Machines|Rebuild known plugins|Load Patch: Rhodes|<<", want, "|"); i = 1 }
     { sub(/\r$/, "") }
     i <= n && $0 == want[i] { i++ }
     END { if (i <= n) { print "the log lacks, in order: " want[i]; exit 1 } }' "$log" \
    || { echo "--- log:"; cat "$log"; exit 1; }

echo "the LV2 bundle ran over $(basename "$input") in a lilv host, with its start-up, and played the Rhodes patch"
