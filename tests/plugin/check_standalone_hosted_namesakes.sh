#!/usr/bin/env bash
# Plug-ins of one name are all in a slot's list and each is chosen from it, as a user meets them:
# Debian mda-lv2's "MDA Overdrive" and two copies of it under URIs of their own (".../OverdrivZ"
# and ".../OverdrivW", their libraries' too, a byte changed) in LV2_PATH, scanned into the test home
# by the renderer's --scan. In the Standalone's amp slot list, the search "MDA Overdrive" shows all
# three, one under the name and the others under the name with their URIs; the search for a copy's
# URI and Return put that one into the slot, and "Save" stores the patch as "Namesake", whose file
# names the slot's plug-in as the list does; the slot's face and the title of the module's SHOW
# window show its URI (the title then names the slot, "- Amp"). Where a name is too long for its place it is cut after a word, and its URI
# before its last path step ("(.../OverdrivZ)"): screenshots of the list, the slot's face and the
# module panel's title are kept in the screenshot folder. Skipped (exit 77) without a display.
set -euo pipefail
renderer="$5"
version="$6"
testPlugins="$7"
name="MDA Overdrive"
uriPrefix="http://drobilla.net/plugins/mda/"
mda=/usr/lib/lv2/mda.lv2

[ -x "$renderer" ] || { echo "no renderer at $renderer"; exit 1; }
[ -f "$mda/Overdrive.ttl" ] || { echo "no mda-lv2 (scripts/setup.sh installs it)"; exit 1; }
command -v python3 >/dev/null 2>&1 || { echo "needs python3: skipped"; exit 77; }

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# Editor points at u = 26: the "Bass" section's first "Amp/FX" list (the amp slot) at (914, 117),
# its face (840, 104, 150, 26) in the amp group's colour once it holds a module; the "Mixer"
# section's "Master FX" list (665, 259); the "Patch" section's "Save" (166, 101).
ampListX=914 ampListY=117
masterListX=665 masterListY=259
saveX=166 saveY=101
ampFaceColour=1c529f

# The two copies, each a bundle of the one plug-in (the installed manifest's head, which describes
# the maker and the port groups, and the plug-in under its new URI), scanned into the home's
# plug-in cache. The standalone edition finds them in LV2_PATH when it makes them too.
lv2="$home/lv2"
for twin in Z W; do
    bundle="$lv2/Overdriv$twin.lv2"
    mkdir -p "$bundle"
    cp "$mda/Overdrive.ttl" "$mda/Overdrive.so" "$bundle/"
    sed -i "s|mda/Overdrive|mda/Overdriv$twin|" "$bundle/Overdrive.so"
    sed -i "s|^mda:Overdrive\$|mda:Overdriv$twin|" "$bundle/Overdrive.ttl"
    { sed -n '1,/^mda:mainOut$/p' "$mda/manifest.ttl" | head -n -1
      sed -n '/^mda:mainOut$/,/^$/p' "$mda/manifest.ttl"
      printf 'mda:Overdriv%s\n\ta lv2:Plugin ;\n\trdfs:seeAlso <Overdrive.ttl> ;\n\tlv2:binary <Overdrive.so> .\n' "$twin"
    } >"$bundle/manifest.ttl"
done
export LV2_PATH="$lv2"
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$renderer" --scan --standalone "$standalone" --list-modules \
    >"$home/scan.log" 2>&1 || { echo "the scan failed:"; tail -20 "$home/scan.log"; exit 1; }
grep -q "^  $name (LV2)	" "$home/scan.log" || { echo "the scan did not list $name (LV2):"; grep -a "$name" "$home/scan.log"; exit 1; }
[ "$(grep -ac "^  $name (LV2 ${uriPrefix}Overdriv[ZWe])	" "$home/scan.log")" = 2 ] ||
    { echo "the scan did not list the other two with their URIs:"; grep -a "$name" "$home/scan.log"; exit 1; }
second="$(grep -ao "^  $name (LV2 ${uriPrefix}Overdriv[ZW])	" "$home/scan.log" | head -n 1 | sed 's/^  //; s/\t$//')"
uri="${second#"$name (LV2 "}"
uri="${uri%)}"
echo "listed: \"$name (LV2)\" and \"$second\" and one more"

writeSettings '<VALUE name="patch" val="Default"/>'
startStandalone
awaitEditor
awaitStartUpPatch Default

# A slot's list at (x, y), searched for "MDA Overdrive" and pictured in the given file.
searchListAt() {
    clickAt "$1" "$2"
    xdotool type --delay 80 -- "$name"
    sleep 0.5
    xdotool mousemove 0 0
    "$windowCheck" digest "$window" "$screenshots/$3" 0 0 10 10 >/dev/null
}

# The amp slot's list: all three plug-ins; the master effect slot's list offers them too (the
# effects list serves both slots).
searchListAt "$ampListX" "$ampListY" standalone-namesakes-list.png
xdotool key Escape
sleep 0.3
searchListAt "$masterListX" "$masterListY" standalone-namesakes-master-list.png
xdotool key Escape
sleep 0.3
clickAt "$ampListX" "$ampListY"

# The search for the second one's URI, and Return: it is in the slot.
for _ in $(seq ${#name}); do xdotool key BackSpace; done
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
shown="$(awaitWindowNamed "^$name \\(LV2 ${uri//./\\.}\\) - Amp\$")"
[ -n "$shown" ] || { echo "no SHOW window titled \"$second\":"; xdotool search --onlyvisible --name "$name" getwindowname %@ 2>/dev/null; exit 1; }
"$windowCheck" digest "$window" "$screenshots/standalone-namesakes-panel.png" 0 0 10 10 >/dev/null

echo "ok: both plug-ins named $name are in the amp slot's list, and \"$second\" chosen from it is stored and titled so"
