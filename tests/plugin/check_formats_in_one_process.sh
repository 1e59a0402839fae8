#!/usr/bin/env bash
# A host that loads the plug-in's LV2 library and its VST3 module into one process, as Ardour does
# for a session that uses both, runs them side by side in either order, freed in either order, and
# one after the other, each the same number of times (3 unless given), with an X server of its own:
# the small host (pelvanore_crashing_host, lilv and a minimal VST3 loader) ends each time with
# status 0 and without a word from the C library's heap checks, and right after each instance is
# made (the LV2 one runs a block) the process holds no connection to the X server: each copy of the
# plug-in closed the connection its wrapper's message thread opened before the host's call
# returned. (libX11 and libXext keep records of all the process's connections, which a connection
# closing on one thread corrupts while another thread opens one: a copy that closed its connection
# later, on its own message thread, did so while the host made the other format's instance.)
# Skipped (exit 77) without Xvfb.
#
#     check_formats_in_one_process.sh CRASHING_HOST LV2_BUNDLE LV2_URI VST3_MODULE [ROUNDS]
set -euo pipefail
crashingHost="$(realpath "$1")"
bundle="$(realpath "$2")"
uri="$3"
vst3Module="$(realpath "$4")"
rounds="${5:-3}"

command -v Xvfb >/dev/null 2>&1 || { echo "needs Xvfb: skipped"; exit 77; }
source "$(dirname "$0")/own_servers.sh"

work="$(mktemp -d)"
trap 'stopProcess "$xvfbPid"; rm -rf "$work"' EXIT
startXServer "$work"

# name; the host's steps (joined by +).
cases=(
    "lv2-first-vst3-freed-first  make+x-connections+make-vst3+x-connections+free-vst3+free"
    "lv2-first-lv2-freed-first   make+x-connections+make-vst3+x-connections+free+free-vst3"
    "vst3-first-lv2-freed-first  make-vst3+x-connections+make+x-connections+free+free-vst3"
    "vst3-first-vst3-freed-first make-vst3+x-connections+make+x-connections+free-vst3+free"
    "lv2-then-vst3               make+x-connections+free+make-vst3+x-connections+free-vst3"
    "vst3-then-lv2               make-vst3+x-connections+free-vst3+make+x-connections+free"
)

for round in $(seq "$rounds"); do
    for line in "${cases[@]}"; do
        read -r name steps <<<"$line"
        IFS=+ read -r -a stepList <<<"$steps"
        home="$work/$name-$round"
        mkdir -p "$home"
        status=0
        (cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/.config" PELVANORE_NO_CRASH_HANDLER= \
            timeout --kill-after=5 60 "$crashingHost" "$bundle" "$uri" --vst3 "$vst3Module" "${stepList[@]}" \
            >"$home/output.txt" 2>"$home/errors.txt") || status=$?
        report() { echo "$name (round $round): $1"; cat "$home/output.txt" "$home/errors.txt"; exit 1; }
        [ "$status" = 0 ] || report "the host ended with status $status"
        ! grep -qE 'malloc|free\(\)|corrupted|double free' "$home/errors.txt" || report "the C library found the heap corrupted"
        [ "$(grep -c '^x connections ' "$home/output.txt")" = 2 ] || report "the host did not count its X connections twice"
        ! grep -q '^x connections [^0]' "$home/output.txt" || report "a connection to the X server was still open once an instance was made"
        rm -rf "$home"
    done
    echo "round $round: ${#cases[@]} orders ended well"
done
