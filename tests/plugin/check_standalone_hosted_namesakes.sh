#!/usr/bin/env bash
# Two hosted plug-ins of one name are both in a slot's list and each is chosen from it, as a user
# meets them: the project's test gain effect and its mono effect renamed "Pelvanore Test Gain"
# (copies of both LV2 bundles in LV2_PATH), scanned into the test home by the renderer's --scan.
# In the Standalone's amp slot list, the search "Pelvanore" shows both, one under the name and the
# other under the name with its URI; the search for that URI and Return put the second into the
# slot, and "Save" stores the patch as "Namesake", whose file names the slot's plug-in as the list
# does; the slot's face and the title of the module's SHOW window show its URI. Screenshots of the
# list, the slot and the panel are kept in the screenshot folder. Skipped (exit 77) without a
# display.
set -euo pipefail
standalone="$1"
title="$2"
screenshots="$3"
windowCheck="$4"
renderer="$5"
version="$6"
testPlugins="$7"
editorWidth=1000
editorHeight=667
name="Pelvanore Test Gain"
uriPrefix="https://pelvanore.example/tests/"

[ -x "$renderer" ] || { echo "no renderer at $renderer"; exit 1; }
[ -d "$testPlugins/good/LV2" ] || { echo "no test plug-ins in $testPlugins/good/LV2"; exit 1; }
command -v python3 >/dev/null 2>&1 || { echo "needs python3: skipped"; exit 77; }

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# Editor points at u = 26: the "Bass" section's first "Amp/FX" list (the amp slot) at (914, 117),
# its face (840, 104, 150, 26) in the amp group's colour once it holds a module; the "Patch"
# section's "Save" (166, 101).
ampListX=914 ampListY=117
saveX=166 saveY=101
ampFaceColour=1c529f

# Waits (bounded) until the command succeeds.
await() {
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
    return 1
}

# The two plug-ins of one name, scanned into the home's plug-in cache. The standalone edition
# finds them in LV2_PATH when it makes them too.
lv2="$home/lv2"
mkdir -p "$lv2"
cp -r "$testPlugins/good/LV2/Pelvanore Test Gain.lv2" "$lv2/Gain.lv2"
cp -r "$testPlugins/good/LV2/Pelvanore Test Mono.lv2" "$lv2/Mono.lv2"
sed -i "s|doap:name \"Pelvanore Test Mono\"|doap:name \"$name\"|" "$lv2/Mono.lv2/dsp.ttl"
export LV2_PATH="$lv2"
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$renderer" --scan --standalone "$standalone" --list-modules \
    >"$home/scan.log" 2>&1 || { echo "the scan failed:"; tail -20 "$home/scan.log"; exit 1; }
grep -q "^  $name (LV2)	" "$home/scan.log" || { echo "the scan did not list $name (LV2):"; grep -a "Pelvanore Test" "$home/scan.log"; exit 1; }
second="$(grep -ao "^  $name (LV2 ${uriPrefix}[A-Za-z]*)	" "$home/scan.log" | sed 's/^  //; s/\t$//' || true)"
[ -n "$second" ] || { echo "the scan did not list a second $name with its URI:"; grep -a "Pelvanore Test" "$home/scan.log"; exit 1; }
uri="${second#"$name (LV2 "}"
uri="${uri%)}"
echo "listed: \"$name (LV2)\" and \"$second\""

writeSettings '<VALUE name="patch" val="Default"/>'
startStandalone
awaitEditor
awaitStartUpPatch Default

# The amp slot's list, searched for "Pelvanore": both plug-ins.
clickAt "$ampListX" "$ampListY"
xdotool type --delay 80 -- "Pelvanore"
sleep 0.5
xdotool mousemove 0 0
"$windowCheck" digest "$window" "$screenshots/standalone-namesakes-list.png" 0 0 10 10 >/dev/null

# The search for the second one's URI, and Return: it is in the slot.
for _ in $(seq 9); do xdotool key BackSpace; done
xdotool type --delay 40 -- "${uri#"$uriPrefix"}"
sleep 0.5
"$windowCheck" digest "$window" "$screenshots/standalone-namesakes-search.png" 0 0 10 10 >/dev/null
xdotool key Return
sleep 1.5
"$windowCheck" count "$window" "$screenshots/standalone-namesakes-slot.png" "$(windowX 840)" "$(windowY 104)" 150 26 \
    "$ampFaceColour" 24 >"$home/count" || true
[ "$(cat "$home/count")" -gt 1000 ] || { echo "the amp slot holds no module"; exit 1; }

# "Save", the name "Namesake" and Return: the file names the second one as the list does.
clickAt "$saveX" "$saveY"
xdotool key ctrl+a
xdotool type --delay 20 "Namesake"
xdotool key Return
patchFile="$settingsFolder/BassPatches/Namesake.opatch"
await test -f "$patchFile" || { echo "Save wrote no Namesake.opatch"; exit 1; }
stored="$(python3 -c 'import sys, xml.etree.ElementTree as t
print(t.parse(sys.argv[1]).getroot().find("amp-64").get("value"))' "$patchFile")"
[ "$stored" = "$second" ] || { echo "the patch names the amp \"$stored\", not \"$second\""; exit 1; }

# What tells it from the first shows on the slot's face and in the title of its SHOW window (the
# rack's panel of the amp, open beside the closed description, has SHOW at (519, 447)).
xdotool mousemove 0 0
"$windowCheck" digest "$window" "$screenshots/standalone-namesakes-face.png" 0 0 10 10 >/dev/null
clickAt 519 447
shown=""
for _ in $(seq 50); do
    shown="$(xdotool search --onlyvisible --name "^$name \\(LV2 ${uri//./\\.}\\)\$" 2>/dev/null | head -n 1 || true)"
    [ -n "$shown" ] && break
    sleep 0.1
done
[ -n "$shown" ] || { echo "no SHOW window titled \"$second\":"; xdotool search --onlyvisible --name "$name" getwindowname %@ 2>/dev/null; exit 1; }
"$windowCheck" digest "$window" "$screenshots/standalone-namesakes-panel.png" 0 0 10 10 >/dev/null

echo "ok: both plug-ins named $name are in the amp slot's list, and \"$second\" chosen from it is stored and titled so"
