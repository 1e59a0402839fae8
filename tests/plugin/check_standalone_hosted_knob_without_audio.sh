#!/usr/bin/env bash
# A knob turned in a hosted plug-in's window while no audio device runs is kept, as a user meets
# it: the Standalone starts with no JACK server to play through (its JACK server name is one no
# server has, and none is started for it), so nothing is processed. On a patch with Debian
# mda-lv2's "MDA Overdrive (LV2)" in the amp effect slot, its panel's "Show" opens its window
# ("MDA Overdrive - Amp FX"), and
# dragging "Drive" upwards changes its value text; "Save" stores the patch as "Kept Drive", whose
# file holds the new drive in the plug-in's state (not the 0 it had), and leaves the window open.
# Started again on that patch, the window shows the same value text. Screenshots of each step are
# kept in the screenshot folder. Skipped (exit 77) without a display or xdotool.
set -euo pipefail
version="$5"
patch="Knob Without Audio"
saved="Kept Drive"
overdriveUri=http://drobilla.net/plugins/mda/Overdrive
[ -f /usr/lib/lv2/mda.lv2/Overdrive.ttl ] || { echo "no mda-lv2 (scripts/setup.sh installs it)"; exit 1; }
command -v python3 >/dev/null 2>&1 || { echo "needs python3: skipped"; exit 77; }

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# No audio device: the JACK server the Standalone looks for does not run, and none is started.
export JACK_DEFAULT_SERVER="pelvanore-no-server-$$" JACK_NO_START_SERVER=1
unset PELVANORE_PRIVATE_SHM

# The rack row's geometry is the session's (standalone_session.sh); an editor lies at (1, 1) of its
# panel, the hosted plug-in's "Show" at (u/6, 3u, w - 2 u/6, u) of it.
showX=$((1 + unit / 6 + 20))
showY=$((panelTop + 1 + 3 * unit + unit / 2))
ampGroupColour="$(printf "%02x%02x%02x" $((0x26 * 5 / 6)) $((0x6d * 5 / 6)) $((0xd3 * 5 / 6)))"
# The "Patch" section's "Save".
saveX=166 saveY=101

# MDA Overdrive's description as a safe scan writes it (scanning the whole mda-lv2 bundle takes long).
mkdir -p "$settingsFolder/Plugins64"
cat >"$settingsFolder/Plugins64/LV2_MDAOverdrive.txt" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PLUGIN name="MDA Overdrive" format="LV2" category="Distortion Plugin" manufacturer="David Robillard"
        version="" file="$overdriveUri" uniqueId="12b98fed" isInstrument="0" numInputs="2" numOutputs="2"
        isShell="0" hasARAExtension="0" uid="12b98fed"/>
EOF

# First start: the terms accepted, the preset patches written. The patch: Bassline Playalong with MDA
# Overdrive as its amp effect.
acceptTermsOnFirstStart
patches="$settingsFolder/BassPatches"
[ -f "$patches/Bassline Playalong.opatch" ] || { echo "no preset patch Bassline Playalong"; exit 1; }
sed -e "s|^  <amp-cabinet |  <amp-effect-64 value=\"MDA Overdrive (LV2)\"/>\n  <amp-cabinet |" \
    "$patches/Bassline Playalong.opatch" >"$patches/$patch.opatch"
grep -q "MDA Overdrive (LV2)" "$patches/$patch.opatch" || { echo "the patch names no MDA Overdrive"; exit 1; }

# The amp group's third closed header is MDA Overdrive's (after the stomp effect's and the Delay's);
# the row is looked at until it shows (20 s at most).
overdriveX=""
findOverdrive() {
    local first=""
    for _ in $(seq 40); do
        first="$("$windowCheck" locate "$window" "$home/rack.png" "$(windowY "$headerSample")" "$ampGroupColour" 4 2>/dev/null)" &&
            break
        first=""
        sleep 0.5
    done
    [ -n "$first" ] || { echo "no header of the amp group in the rack row"; cat "$home/standalone.log"; exit 1; }
    overdriveX=$((first - border + 2 * (closedWidth + gap)))
}

# Opens MDA Overdrive's panel and its window; sets knobsWindow, knobsX, knobsY and cell.
knobsWindow=""
openKnobs() {
    clickAt $((overdriveX + 18)) "$headerSample"
    # Open, its panel is int(5.4u) wide and the centred row starts half the difference further left.
    local panelX=$((overdriveX - (unit * 54 / 10 - closedWidth) / 2))
    "$windowCheck" colour "$window" "$screenshots/$1" "$(windowX $((panelX + 6)))" "$(windowY $((panelTop + 17)))" \
        "$ampGroupColour" 6 || { echo "MDA Overdrive's panel did not open"; exit 1; }
    clickAt $((panelX + showX)) "$showY"
    knobsWindow="$(awaitWindowNamed "^MDA Overdrive - Amp FX\$")"
    [ -n "$knobsWindow" ] || { echo "\"Show\" opened no window named MDA Overdrive"; cat "$home/standalone.log"; exit 1; }
    xdotool windowmove "$knobsWindow" 0 "$((y + editorOffsetY + editorHeight + 20))" || true
    sleep 0.5
    read -r knobsX knobsY _ _ < <(geometry "$knobsWindow")
    # The window's grid at u = 26: cells of 3u in one row from (s, 3s); the value text at 0.16 of
    # a cell, the knob at (0.2, 0.4, 0.6, 0.6) of it (see check_standalone_generic_editors.sh).
    cell=$((3 * unit))
}

# The digest of Drive's value text in the window: the middle half of its cell, where the text
# stands (the knob's edge below it may be drawn a little apart for a value read back).
driveText() {
    "$windowCheck" digest "$knobsWindow" "$screenshots/$1" $((gap + cell / 4)) $((3 * gap + cell * 16 / 100)) \
        $((cell / 2)) $((cell / 4))
}

nextStartLoads "$patch"
startStandalone
awaitEditor
awaitStartUpPatch "$patch"
! grep -qa "TarvexEngine processing" "$log" || { echo "an audio device runs:"; grep -a "TarvexEngine processing" "$log"; exit 1; }
echo "no audio device runs ($(grep -ao "jack server is not running" "$home/standalone.log" | head -n 1 || echo "no JACK message"))"

findOverdrive
openKnobs standalone-knob-without-audio-panel.png
before="$(driveText standalone-knob-without-audio-before.png)"
driveX=$((knobsX + gap + cell / 2)) driveY=$((knobsY + 3 * gap + cell * 7 / 10))
xdotool mousemove "$driveX" "$driveY" mousedown 1
for step in 1 2 3 4 5 6; do
    xdotool mousemove "$driveX" $((driveY - 8 * step))
    sleep 0.1
done
xdotool mouseup 1
sleep 0.5
turned="$(driveText standalone-knob-without-audio-turned.png)"
[ "$turned" != "$before" ] || { echo "dragging Drive left its value text as it was"; exit 1; }

# "Save", the name "Kept Drive" and Return, typed into the main window (the knobs' window had
# the keys).
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
clickAt "$saveX" "$saveY"
xdotool key ctrl+a
xdotool type --delay 20 "$saved"
xdotool key Return
patchFile="$patches/$saved.opatch"
await test -f "$patchFile" || { echo "Save wrote no $saved.opatch"; exit 1; }
# The rack is what the new file holds: once the patch is the one the next start loads, the plug-in's
# window is still open.
savedChosen() { grep -qF "<VALUE name=\"patch\" val=\"$saved\"/>" "$pluginSettings"; }
await savedChosen || { echo "the settings do not name $saved"; exit 1; }
xdotool search --onlyvisible --name "^MDA Overdrive - Amp FX\$" >/dev/null || { echo "Save closed MDA Overdrive's window"; exit 1; }
drive="$(python3 - "$patchFile" "$sessionFolder" <<'EOF'
import re, sys
sys.path.insert(0, sys.argv[2])
from read_saved_state import decode_block
text = open(sys.argv[1], encoding="utf-8").read()
found = re.search(r'<amp-effect-state-64 value="(\d+)\.([^"]*)"', text)
if not found:
    sys.exit("the patch keeps no state of MDA Overdrive")
state = decode_block(int(found.group(1)), found.group(2)).decode("utf-8", "replace")
value = re.search(r'lv2:symbol "drive"\s*;\s*pset:value ([-0-9.eE]+)', state)
print(value.group(1) if value else "none")
EOF
)" || { echo "$drive"; exit 1; }
echo "the saved patch holds drive $drive"
awk -v drive="$drive" 'BEGIN { exit !(drive > 0.05) }' || { echo "the saved patch keeps no new drive"; exit 1; }
stopStandalone

# Started again on the saved patch: the window shows the turned value.
nextStartLoads "$saved"
startStandalone
awaitEditor
awaitStartUpPatch "$saved"
findOverdrive
openKnobs standalone-knob-without-audio-reloaded-panel.png
reloaded="$(driveText standalone-knob-without-audio-reloaded.png)"
[ "$reloaded" = "$turned" ] || { echo "after the reload, Drive's value text is not the one turned"; exit 1; }

echo "with no audio device, Drive turned in MDA Overdrive's window is in the saved patch ($drive) and back after a reload"
