#!/usr/bin/env bash
# A hosted plug-in whose name is beyond ASCII keeps it everywhere a user meets it: swh-lv2's
# "μ-Law Compressor", scanned into the test home by the renderer's --scan, is chosen in the amp slot
# of the Standalone's rack as a user does (its list's search, "μ-Law" and Return), and its face
# takes the amp group's colour; "Save" stores the patch as "Law", whose file names the module
# "μ-Law Compressor (LV2)" (not its UTF-8 bytes one character each); the window's close button saves
# the Standalone's state naming it so. Started again without that state, the Standalone loads the
# patch "Law" from its file, and started once more, it restores the state it saved: each time the
# amp slot holds the plug-in under its name, and no load failed in the log. Screenshots of the
# slot are kept in the screenshot folder. Skipped (exit 77) without a display.
set -euo pipefail
renderer="$5"
version="$6"
plugin="μ-Law Compressor (LV2)"
bundle=/usr/lib/lv2/u_law-swh.lv2

[ -x "$renderer" ] || { echo "no renderer at $renderer"; exit 1; }
[ -f "$bundle/manifest.ttl" ] || { echo "no $bundle (swh-lv2, installed by scripts/setup.sh)"; exit 1; }
command -v python3 >/dev/null 2>&1 || { echo "needs python3: skipped"; exit 77; }

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# Editor points at u = 26: the "Bass" section's first "Amp/FX" list (the amp slot) at (914, 117),
# its face (840, 104, 150, 26) in the amp group's colour once it holds a module; the "Patch"
# section's "Save" (166, 101).
ampListX=914 ampListY=117
saveX=166 saveY=101
ampFaceColour=1c529f

# Whether the amp slot's list face is in the amp group's colour (a module is in the slot).
ampSlotHoldsAModule() {
    local count
    count="$("$windowCheck" count "$window" "$screenshots/$1" "$(windowX 840)" "$(windowY 104)" 150 26 \
        "$ampFaceColour" 24)" || return 1
    [ "$count" -gt 1000 ]
}

# The amp slot's module as the Standalone's saved state names it, decoded from the XML.
savedAmp() {
    local state
    state="$(closeAndReadSavedState)" || return 1
    python3 -c 'import sys, xml.etree.ElementTree as t
node = t.fromstring(sys.stdin.read()).find("amp-64")
print(node.get("value") if node is not None else "")' <<<"$state"
}

# The plug-in goes into the home's plug-in cache.
HOME="$home" XDG_CONFIG_HOME="$home/.config" LV2_PATH="$bundle" \
    "$renderer" --scan --standalone "$standalone" --list-modules >"$home/scan.log" 2>&1 ||
    { echo "the scan failed:"; tail -20 "$home/scan.log"; exit 1; }
grep -q "  $plugin	" "$home/scan.log" || { echo "the scan did not list $plugin:"; grep -a "Law" "$home/scan.log"; exit 1; }

# The terms accepted and the empty patch; the plug-in chosen in the amp slot.
writeSettings '<VALUE name="patch" val="Default"/>'
startStandalone
awaitEditor
sleep 2 # the start-up ticks restore the patch

clickAt "$ampListX" "$ampListY"
xdotool type --delay 80 -- "μ-Law"
sleep 0.3
xdotool key Return
sleep 1.5
xdotool mousemove 0 0
ampSlotHoldsAModule standalone-hosted-name-slot.png || { echo "the amp slot holds no module"; exit 1; }

# "Save", the name "Law" and Return: the file names the plug-in as it is called.
clickAt "$saveX" "$saveY"
xdotool key ctrl+a
xdotool type --delay 20 "Law"
xdotool key Return
patchFile="$settingsFolder/BassPatches/Law.opatch"
await test -f "$patchFile" || { echo "Save wrote no Law.opatch"; exit 1; }
stored="$(python3 -c 'import sys, xml.etree.ElementTree as t
print(t.parse(sys.argv[1]).getroot().find("amp-64").get("value"))' "$patchFile")"
[ "$stored" = "$plugin" ] || { echo "the patch names the amp \"$stored\", not \"$plugin\""; exit 1; }

amp="$(savedAmp)" || exit 1
[ "$amp" = "$plugin" ] || { echo "the saved state names the amp \"$amp\", not \"$plugin\""; exit 1; }

# The patch from its file: the Standalone's saved state is dropped, the settings name "Law".
sed -i '/name="filterState"/d' "$settingsFolder/$title Standalone.settings"
grep -q 'name="patch" val="Law"' "$pluginSettings" || { echo "the settings do not name the patch Law"; exit 1; }
for start in "the patch file" "the saved state"; do
    : >"$log"
    startStandalone
    awaitEditor
    await grep -qa "^<<" "$log" || { echo "the start-up did not finish"; exit 1; }
    sleep 1
    ampSlotHoldsAModule standalone-hosted-name-restored.png || { echo "from $start, the amp slot holds no module"; exit 1; }
    amp="$(savedAmp)" || exit 1
    [ "$amp" = "$plugin" ] || { echo "from $start, the amp slot holds \"$amp\", not \"$plugin\""; exit 1; }
    ! grep -qa "Could not load" "$log" || { echo "a load failed:"; grep -a "Could not load" "$log"; exit 1; }
done

echo "ok: $plugin kept its name in the slot, the patch file, a reload and the host state"
