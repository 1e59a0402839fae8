#!/usr/bin/env bash
# A session's plug-in state comes back when headless Ardour opens the session, for the VST3 and the
# LV2 (ardour7-lua on its dummy audio backend, tests/plugin/ardour_state_rounds.lua). The session
# is made with the user's tone as the start-up patch ("Rhodez": velocity tone 0.25 and a reverb
# from the module lists) and saved; then the patch file is deleted and the settings name "Rhodes"
# as the last patch, and the session is opened ROUNDS times. Ardour hands each instance its state
# before it prepares it and before the plug-in's start-up has built its module lists; each round
# waits for both instances' start-up to end ("<<" in their logs), saves the session as a snapshot
# and closes it. Every snapshot must hold "Rhodez" with velocity tone 0.25 for both formats, and no
# log may say "Load Patch: Rhodes". Prints how many rounds kept the state.
#     check_ardour_session_state.sh VST3_BUNDLE LV2_BUNDLE LV2_URI PRODUCT [ROUNDS]
# Skipped (exit 77) without ardour7-lua or Ardour's VST3 scanner.
set -euo pipefail
vst3Bundle="$(realpath "$1")"
lv2Bundle="$(realpath "$2")"
uri="$3"
product="$4"
rounds="${5:-3}"
here="$(realpath "$(dirname "$0")")"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
userTone=0.25

command -v ardour7-lua >/dev/null 2>&1 || { echo "needs ardour7-lua: skipped"; exit 77; }
[ -x "$scanner" ] || { echo "needs Ardour's VST3 scanner ($scanner): skipped"; exit 77; }
[ -d "$vst3Bundle" ] || { echo "no VST3 bundle at $vst3Bundle"; exit 1; }
[ -d "$lv2Bundle" ] || { echo "no LV2 bundle at $lv2Bundle"; exit 1; }

home="$(mktemp -d)"
hostPid=""
cleanup() {
    [ -z "$hostPid" ] || { kill "$hostPid" 2>/dev/null || true; wait "$hostPid" 2>/dev/null || true; }
    rm -rf "$home"
}
trap cleanup EXIT

mkdir -p "$home/vst3" "$home/lv2"
ln -s "$vst3Bundle" "$home/vst3/"
ln -s "$lv2Bundle" "$home/lv2/"
ln -s /usr/lib/lv2/core.lv2 "$home/lv2/"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" VST3_PATH="$home/vst3" LV2_PATH="$home/lv2" DISPLAY=
( cd "$home" && LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -q "$home/vst3/$(basename "$vst3Bundle")" >"$home/scan.txt" 2>&1 ) ||
    { echo "Ardour's scanner did not index the VST3 bundle:"; cat "$home/scan.txt"; exit 1; }

# The user's tone, the start-up patch of the session's first run: its reverb is found only in
# the module lists the start-up builds.
settingsFolder="$home/.config/Pelvanore"
mkdir -p "$settingsFolder/BassPatches"
cat >"$settingsFolder/BassPatches/Rhodez.opatch" <<'PATCH'
<?xml version="1.0" encoding="UTF-8"?>
<patch><instrument-64 value="MDA E-Piano"/><reverb value="Reverb"/><velocity-tone value="0.25"/></patch>
PATCH
setStartUpPatch() {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="patch" val="%s"/></PROPERTIES>\n' "$1" \
        >"$settingsFolder/$product.settings"
}
setStartUpPatch Rhodez

session="$home/session"
( cd "$home" && exec ardour7-lua "$here/ardour_state_rounds.lua" "$session" "$product" "$uri" "$rounds" ) \
    >"$home/ardour.txt" 2>&1 &
hostPid=$!

waitFor() { # condition description
    for _ in $(seq 1 1200); do
        eval "$1" && return 0
        kill -0 "$hostPid" 2>/dev/null || break
        sleep 0.05
    done
    echo "$2:"; tail -n 20 "$home/ardour.txt"; exit 1
}
said() { grep -qx "$1" "$home/ardour.txt"; }
logOf() { printf '%s' "$settingsFolder/$product Log $1.txt"; }
startUps() { tr -d '\r' <"$(logOf "$1")" 2>/dev/null | grep -cx "<<" || true; }
bothStarted() { [ "$(startUps VST3)" -ge "$1" ] && [ "$(startUps LV2)" -ge "$1" ]; }

waitFor 'said added' "ardour7-lua did not make the session"
waitFor 'bothStarted 1' "the plug-ins did not start up in the new session"
touch "$session/made"
waitFor 'said saved' "the session was not saved"
made="$(python3 "$here/read_ardour_state.py" "$session/rounds.ardour" | tr '\n' ' ')"
[ "$made" = "vst3 Rhodez $userTone lv2 Rhodez $userTone " ] || { echo "the session was made with \"$made\""; exit 1; }

# The patch file goes and the last patch is another: only the session's state holds the tone now.
rm "$settingsFolder/BassPatches/Rhodez.opatch"
setStartUpPatch Rhodes
for format in VST3 LV2; do printf 'Session loads\r\n' >>"$(logOf "$format")"; done
touch "$session/reload"

for round in $(seq 1 "$rounds"); do
    waitFor "said 'loaded $round'" "the session did not load in round $round"
    waitFor "bothStarted $((round + 1))" "the plug-ins did not start up in round $round"
    touch "$session/ready-$round"
    waitFor "said 'round $round'" "round $round was not saved"
done
waitFor 'said done' "ardour7-lua did not end"
status=0
wait "$hostPid" || status=$?
hostPid=""
[ "$status" = 0 ] || { echo "ardour7-lua ended with status $status:"; tail -n 20 "$home/ardour.txt"; exit 1; }

keptVst3=0 keptLv2=0
for round in $(seq 1 "$rounds"); do
    read -r _ vst3Name vst3Tone _ lv2Name lv2Tone <<<"$(python3 "$here/read_ardour_state.py" "$session/round$round.ardour" | tr '\n' ' ')"
    echo "round $round: VST3 $vst3Name $vst3Tone, LV2 $lv2Name $lv2Tone"
    [ "$vst3Name $vst3Tone" != "Rhodez $userTone" ] || keptVst3=$((keptVst3 + 1))
    [ "$lv2Name $lv2Tone" != "Rhodez $userTone" ] || keptLv2=$((keptLv2 + 1))
done

lost=""
for format in VST3 LV2; do
    after="$(tr -d '\r' <"$(logOf "$format")" | sed -n '/^Session loads$/,$p' | grep -cxF "Load Patch: Rhodes" || true)"
    [ "$after" = 0 ] || lost="$lost $format loaded the last patch $after time(s);"
done

echo "the state came back in $keptVst3 of $rounds rounds for the VST3 and $keptLv2 of $rounds for the LV2"
[ "$keptVst3" = "$rounds" ] && [ "$keptLv2" = "$rounds" ] && [ -z "$lost" ] || { echo "lost:$lost"; exit 1; }
