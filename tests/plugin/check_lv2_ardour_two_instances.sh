#!/usr/bin/env bash
# Two instances of the LV2 plug-in on one track of headless Ardour (ardour7-lua on its dummy audio
# backend, tests/plugin/ardour_track.lua): each writes a log of its own, "<product> Log
# LV2.txt" and "<product> Log LV2 (2).txt", each holding its one header (instance 1 and 2), its
# start-up patch and recognition's start, none of the other's lines. Skipped (exit 77) without
# ardour7-lua.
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

for place in 1 2; do
    name="$product Log LV2.txt"
    [ "$place" = 1 ] || name="$product Log LV2 ($place).txt"
    log="$logs/$name"
    [ -f "$log" ] || { echo "no log \"$name\":"; ls "$logs"; exit 1; }
    other=$((3 - place))
    [ "$(count "$log" "$product 1.2.1 - LV2 ($place) 64-bit")" = 1 ] ||
        { echo "\"$name\" does not hold instance $place's header once:"; tr -d '\r' <"$log"; exit 1; }
    [ "$(count "$log" "$product 1.2.1 - LV2 ($other) 64-bit")" = 0 ] ||
        { echo "\"$name\" holds instance $other's lines too:"; tr -d '\r' <"$log"; exit 1; }
    for line in "Setup Tarvex Engine" "Load Patch: Rhodes" "<<"; do
        [ "$(count "$log" "$line")" = 1 ] || { echo "\"$name\" does not say \"$line\" once:"; tr -d '\r' <"$log"; exit 1; }
    done
done
[ "$(ls "$logs" | grep -c " Log ")" = 2 ] || { echo "not two logs:"; ls "$logs"; exit 1; }
echo "two instances in Ardour, two logs, each with its own instance's lines only"
