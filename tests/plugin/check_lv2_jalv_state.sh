#!/usr/bin/env bash
# A saved state of the LV2 bundle in jalv on a dummy JACK server of the check's own, arriving at
# three points of the plug-in's start-up (tests/plugin/make_lv2_state.py writes it as a preset
# bundle): loaded with the instance (jalv -l), before the start-up has built its module lists; as
# a preset (jalv's console "preset URI") once the module lists are built, before the rack's
# restore; and as that preset once the start-up has ended. The state holds the user's tone
# ("Rhodez", whose file is gone and whose reverb only the module lists know); the settings name
# "Rhodes" as the last patch. Each time the rack ends holding the state: the log's last restore is
# "Restore Host State: Rhodez", its reverb was found, and a state that came before the start-up's
# restore is never replaced by the last patch ("Load Patch: Rhodes").
set -euo pipefail
source "$(dirname "$0")/jack_private_shm.sh" "$@"
# shellcheck source=SCRIPTDIR/own_servers.sh
source "$(dirname "$0")/own_servers.sh"
bundle="$(realpath "$1")"
uri="$2"
product="$3"
here="$(realpath "$(dirname "$0")")"
waitSteps=200 # of 50 ms: the start-up's three one-second ticks, with room for a loaded machine

[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
for tool in jalv jackd; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/setup.sh)"; exit 1; }
done

home="$(mktemp -d)"
server="${PELVANORE_JACK_SERVER:-pelvanore-state-$$}"
pids=()
jalvPid=""
cleanup() {
    exec 3>&- || true
    for pid in $jalvPid "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in $jalvPid "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT

mkdir -p "$home/lv2"
ln -s "$bundle" "$home/lv2/"
state="$home/lv2/rhodez.lv2" # (jalv takes no "-" in a preset's URI)
"$here/make_lv2_state.py" "$state" "$uri" Rhodez \
    '<patch name="Rhodez"><instrument-64 value="MDA E-Piano"/><reverb value="Reverb"/><velocity-tone value="0.25"/></patch>'
export HOME="$home" XDG_CONFIG_HOME="$home/.config" LV2_PATH="$home/lv2" DISPLAY=

startJackServer "$server" "$home/jackd.txt"
pids+=("$jackdPid")

settings="$home/.config/Pelvanore"
mkdir -p "$settings/BassPatches"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="patch" val="Rhodes"/></PROPERTIES>\n' \
    >"$settings/$product.settings"
log="$settings/$product Log LV2.txt"
lines() { tr -d '\r' <"$log" 2>/dev/null || true; }
awaitLine() { # line
    for _ in $(seq 1 "$waitSteps"); do
        lines | grep -qxF "$1" && return 0
        kill -0 "$jalvPid" 2>/dev/null || break
        sleep 0.05
    done
    echo "the log never said \"$1\":"; lines | tail -n 20; cat "$home/jalv.txt"; exit 1
}

# jalv reads its console commands from standard input: a pipe this script holds open. A preset is
# applied once jalv has read the presets ("presets" first).
sendPreset() { printf 'presets\npreset file://%s/state.ttl\n' "$state" >&3; }
mkfifo "$home/console"
exec 3<>"$home/console"

for point in "with the instance" "after the module lists" "after the start-up"; do
    : >"$log"
    options=()
    [ "$point" != "with the instance" ] || options=(-l "$state")
    jalv -n dun "${options[@]}" "$uri" <"$home/console" 3>&- >"$home/jalv.txt" 2>&1 &
    jalvPid=$!

    case "$point" in
        "after the module lists") awaitLine "Rebuild known plugins"; sendPreset ;;
        "after the start-up") awaitLine "<<"; sendPreset ;;
    esac
    awaitLine "<<"
    awaitLine "Restore Host State: Rhodez"

    restores="$(lines | grep -E "^(Set Patch: |Load Patch: |Restore Host State: )" || true)"
    last="$(grep -E "^(Load Patch: |Restore Host State: )" <<<"$restores" | tail -n 1)"
    [ "$last" = "Restore Host State: Rhodez" ] || { echo "$point: the rack ends with \"$last\":"; echo "$restores"; exit 1; }
    if [ "$(head -n 1 <<<"$restores" | cut -c1-10)" = "Set Patch:" ] && grep -qxF "Load Patch: Rhodes" <<<"$restores"; then
        echo "$point: the state came before the rack's restore and the last patch replaced it:"; echo "$restores"; exit 1
    fi
    ! lines | grep -q "there is no module called" || { echo "$point: a module of the state was not found:"; lines | grep "no module"; exit 1; }
    echo "$point: $(tr '\n' ',' <<<"$restores")"

    kill "$jalvPid"
    wait "$jalvPid" 2>/dev/null || true
    jalvPid=""
done
echo "the state came back in jalv at each of the three points"
