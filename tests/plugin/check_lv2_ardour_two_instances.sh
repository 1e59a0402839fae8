#!/usr/bin/env bash
# Two instances of the LV2 plug-in on one track of headless Ardour (ardour7-lua on its dummy audio
# backend, tests/plugin/ardour_track.lua) share one log, "<product> Log LV2.txt": it holds each
# instance's header (instance 1, then 2) once, and each instance's start-up patch and recognition's
# start, every entry a whole line. Skipped (exit 77) without ardour7-lua.
set -euo pipefail
bundle="$(realpath "$1")"
uri="$2"
product="$3"
script="$(realpath "$(dirname "$0")/ardour_track.lua")"

command -v ardour7-lua >/dev/null 2>&1 || { echo "needs ardour7-lua: skipped"; exit 77; }
[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/lv2"
ln -s "$bundle" "$home/lv2/"

( cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/.config" LV2_PATH="$home/lv2" DISPLAY= \
    timeout --kill-after=5 90 ardour7-lua "$script" "$home/session" "$uri" 2 end >"$home/ardour.txt" 2>&1 ) ||
    { echo "headless Ardour failed:"; tail -n 20 "$home/ardour.txt"; exit 1; }
grep -q '^started' "$home/ardour.txt" || { echo "the session did not start:"; tail -n 20 "$home/ardour.txt"; exit 1; }

logs="$home/.config/Pelvanore"
count() { tr -d '\r' <"$1" | grep -cxF "$2" || true; }

log="$logs/$product Log LV2.txt"
[ -f "$log" ] || { echo "no log \"$product Log LV2.txt\":"; ls "$logs"; exit 1; }
for instance in 1 2; do
    [ "$(count "$log" "$product 1.2.1 - LV2 ($instance) 64-bit")" = 1 ] ||
        { echo "the log does not hold instance $instance's header once:"; tr -d '\r' <"$log"; exit 1; }
done
for line in "Setup Tarvex Engine" "Load Patch: Rhodes" "<<"; do
    [ "$(count "$log" "$line")" = 2 ] || { echo "the log does not say \"$line\" twice:"; tr -d '\r' <"$log"; exit 1; }
done
# Every line whole: each ends in CR LF, and none holds a second entry's start.
[ "$(grep -c $'[^\r]$' "$log" || true)" = 0 ] || { echo "a line of the log does not end in CR LF:"; grep -n $'[^\r]$' "$log" | head; exit 1; }
[ "$(ls "$logs" | grep -c " Log ")" = 1 ] || { echo "not one log:"; ls "$logs"; exit 1; }
echo "two instances in Ardour, one log, each instance's header and lines once"
