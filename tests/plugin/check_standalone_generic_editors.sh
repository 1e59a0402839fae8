#!/usr/bin/env bash
# Starts the Standalone on a patch holding a hosted plug-in with an editor of its own (the test
# plug-in "Pelvanore Test Editor", scanned into the test home by the renderer's --scan) in the stomp
# effect slot and the Delay in the amp slot, and checks the two editors as a user meets them: the
# Delay's panel, opened by a click on its header, shows its parameters as knobs in dark sections;
# dragging the first knob upwards changes the value text above it; the hosted plug-in's panel shows
# "Show", and two clicks on it leave exactly one window named after the plug-in and its slot ("-
# Deep FX"), which opens beside MDA Overdrive's window (put where the slots place their windows),
# not over it. Debian mda-lv2's "MDA Overdrive (LV2)", which has no user interface of its own, sits
# in the amp effect slot: its "Show" opens a window named after it and its slot ("MDA Overdrive -
# Amp FX") with the knobs of its three parameters (Drive, Muffle, Output); dragging "Drive" changes
# its value text, and the state the Standalone saves on close holds the new drive (the Standalone
# plays through a dummy JACK server of its own, so the plug-in processes blocks and takes the
# value). Screenshots of each step are kept in the screenshot folder. Skipped (exit 77) without a
# display or xdotool.
set -euo pipefail
source "$(dirname "$0")/jack_private_shm.sh" "$@"
renderer="$5"
testPlugins="$6"
plugin="Pelvanore Test Editor"
patch="Generic Editors"

[ -x "$renderer" ] || { echo "no renderer at $renderer"; exit 1; }
[ -d "$testPlugins/editor/VST3" ] || { echo "no test plug-in with an editor in $testPlugins/editor"; exit 1; }
overdriveUri=http://drobilla.net/plugins/mda/Overdrive
[ -f /usr/lib/lv2/mda.lv2/Overdrive.ttl ] || { echo "no mda-lv2 (scripts/setup.sh installs it)"; exit 1; }
command -v jackd >/dev/null || { echo "needs jackd (scripts/setup.sh installs it)"; exit 1; }

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# A dummy JACK server of the check's own, which the Standalone plays through.
export JACK_DEFAULT_SERVER="pelvanore-generic-$$" JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$home/jackd.txt" 2>&1 &
jackPid=$!
trap 'kill "$jackPid" 2>/dev/null || true; wait "$jackPid" 2>/dev/null || true; stop' EXIT
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
jack_lsp >/dev/null 2>&1 || { echo "the dummy JACK server did not start"; cat "$home/jackd.txt"; exit 1; }

# The rack row's geometry is the session's (standalone_session.sh); an editor lies at (1, 1) of its
# panel.
# The generic editor's grid starts at (u/6, int(1.5 u)) of the editor, its first row 2 (u/6) lower:
# a row through the first section, below its labels and left of its knob, finds the section.
gridTop=$((panelTop + 1 + unit * 3 / 2 + 2 * (unit / 6)))
sectionSample=$((gridTop + 45))
# The hosted plug-in's "Show": (u/6, 3u, w - 2 u/6, u) of the editor.
showX=$((1 + unit / 6 + 20))
showY=$((panelTop + 1 + 3 * unit + unit / 2))

# The amp group's header colour (palette entry 4) as the rack shades it (see check_standalone_rack.sh).
ampGroupColour="$(printf "%02x%02x%02x" $((0x26 * 5 / 6)) $((0x6d * 5 / 6)) $((0xd3 * 5 / 6)))"
sectionColour=404040

# The test plug-in with an editor goes into the home's plug-in cache.
HOME="$home" XDG_CONFIG_HOME="$home/.config" VST3_PATH="$testPlugins/editor/VST3" LV2_PATH="$testPlugins/editor/LV2" \
    "$renderer" --scan --standalone "$standalone" --list-modules >"$home/scan.log" 2>&1 ||
    { echo "the scan failed:"; tail -20 "$home/scan.log"; exit 1; }
grep -q "  $plugin (VST3)" "$home/scan.log" || { echo "the scan did not list $plugin (VST3):"; tail -20 "$home/scan.log"; exit 1; }
# MDA Overdrive's description as a safe scan writes it (scanning the whole mda-lv2 bundle takes long).
cat >"$settingsFolder/Plugins64/LV2_MDAOverdrive.txt" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PLUGIN name="MDA Overdrive" format="LV2" category="Distortion Plugin" manufacturer="David Robillard"
        version="" file="$overdriveUri" uniqueId="12b98fed" isInstrument="0" numInputs="2" numOutputs="2"
        isShell="0" hasARAExtension="0" uid="12b98fed"/>
EOF

# First start: accept the terms; the preset patches are written.
acceptTermsOnFirstStart
patches="$settingsFolder/BassPatches"
[ -f "$patches/Bassline Playalong.opatch" ] || { echo "no preset patch Bassline Playalong"; exit 1; }

# The patch: Bassline Playalong with the test plug-in in place of its stomp effect and MDA Overdrive
# as its amp effect.
sed -e "s|VS9 Screamer|$plugin (VST3)|" \
    -e "s|^  <amp-cabinet |  <amp-effect-32 value=\"MDA Overdrive (LV2)\"/>\n  <amp-effect-64 value=\"MDA Overdrive (LV2)\"/>\n  <amp-cabinet |" \
    "$patches/Bassline Playalong.opatch" >"$patches/$patch.opatch"
grep -q "$plugin (VST3)" "$patches/$patch.opatch" || { echo "the patch names no $plugin"; exit 1; }
grep -q "MDA Overdrive (LV2)" "$patches/$patch.opatch" || { echo "the patch names no MDA Overdrive"; exit 1; }
nextStartLoads "$patch"
startStandalone
awaitEditor
awaitStartUpPatch "$patch"
# The amp group's first closed header is the stomp effect's (the hosted plug-in), the next the Delay's.
# The rack follows the loaded patch on the next ticks: a busy machine may take seconds, so the row
# is looked at until it shows (20 s at most).
hostedX=""
for _ in $(seq 40); do
    hostedX="$("$windowCheck" locate "$window" "$home/rack.png" "$(windowY "$headerSample")" "$ampGroupColour" 4 2>/dev/null)" &&
        break
    hostedX=""
    sleep 0.5
done
[ -n "$hostedX" ] || {
    echo "no header of the amp group in the rack row (the row as it was: $screenshots/standalone-generic-no-row.png)"
    cp "$home/rack.png" "$screenshots/standalone-generic-no-row.png" 2>/dev/null || true
    tr -d '\r' <"$log" | tail -n 20
    cat "$home/standalone.log"
    exit 1
}
hostedX=$((hostedX - border))
delayX=$((hostedX + closedWidth + gap))
overdriveX=$((delayX + closedWidth + gap))
echo "the hosted plug-in's header starts at x $hostedX of the editor, the Delay's at $delayX"

# MDA Overdrive's panel: its "Show" opens the window its own interface would have, named after it,
# with a knob for each of its three parameters, each named.
# Open, its panel is int(5.4u) wide and the centred row starts half the difference further left.
clickAt $((overdriveX + 18)) "$headerSample"
overdriveX=$((overdriveX - (unit * 54 / 10 - closedWidth) / 2))
"$windowCheck" colour "$window" "$screenshots/standalone-overdrive-panel.png" "$(windowX $((overdriveX + 6)))" \
    "$(windowY $((panelTop + 17)))" "$ampGroupColour" 6 || { echo "MDA Overdrive's panel did not open"; exit 1; }
clickAt $((overdriveX + showX)) "$showY"
knobsWindow="$(awaitWindowNamed "^MDA Overdrive - Amp FX\$")"
[ -n "$knobsWindow" ] || { echo "\"Show\" opened no window named MDA Overdrive - Amp FX"; cat "$home/standalone.log"; exit 1; }
xdotool windowmove "$knobsWindow" 0 "$((y + editorOffsetY + editorHeight + 20))" || true
sleep 0.5
read -r knobsX knobsY knobsWidth knobsHeight < <(geometry "$knobsWindow")
# The window's grid at u = 26: cells of c = 78 in one row from (s, 3s) = (4, 12), the name at
# 0.05c of each cell, the value at 0.16c, the knob at (0.2c, 0.4c, 0.6c, 0.6c); the window is three
# cells and 2s wide, a cell and 4s high.
cell=$((3 * unit))
[ "$knobsWidth" -eq $((3 * cell + 2 * gap)) ] && [ "$knobsHeight" -eq $((cell + 4 * gap)) ] ||
    { echo "the knobs' window is ${knobsWidth}x$knobsHeight, not three cells wide and one high"; exit 1; }
for knob in 0 1 2; do
    "$windowCheck" readable "$knobsWindow" "$screenshots/standalone-overdrive-knobs.png" $((gap + knob * cell)) \
        $((3 * gap + cell / 20)) "$cell" $((cell / 4)) || { echo "knob $knob of MDA Overdrive is not named"; exit 1; }
done
valueDigest() {
    "$windowCheck" digest "$knobsWindow" "$screenshots/$1" "$gap" $((3 * gap + cell * 16 / 100)) "$cell" $((cell / 4))
}
driveBefore="$(valueDigest standalone-overdrive-knobs.png)"
driveX=$((knobsX + gap + cell / 2)) driveY=$((knobsY + 3 * gap + cell * 7 / 10))
xdotool mousemove "$driveX" "$driveY" mousedown 1
for step in 1 2 3 4 5 6; do
    xdotool mousemove "$driveX" $((driveY - 8 * step))
    sleep 0.1
done
xdotool mouseup 1
sleep 0.5
[ "$(valueDigest standalone-overdrive-drive-turned.png)" != "$driveBefore" ] ||
    { echo "dragging Drive left its value text as it was"; exit 1; }
echo "MDA Overdrive's window shows its three knobs, and dragging Drive changed its value"

# Closed again from its panel's header, so the rack row is as the steps below expect it.
clickAt $((overdriveX + 18)) $((panelTop + 17))

# The Delay's panel opens on a click on its header and shows its grid; the centred row moves left.
clickAt $((delayX + 18)) "$headerSample"
hostedX="$("$windowCheck" locate "$window" "$home/rack.png" "$(windowY "$headerSample")" "$ampGroupColour" 4)" ||
    { echo "no closed header of the amp group after the Delay opened"; exit 1; }
hostedX=$((hostedX - border))
delayX=$((hostedX + closedWidth + gap))
sectionX="$("$windowCheck" locate "$window" "$screenshots/standalone-delay-grid.png" "$(windowY "$sectionSample")" \
    "$sectionColour" 0)" || { echo "the Delay's panel shows no parameter section"; exit 1; }
sectionX=$((sectionX - border))
[ "$sectionX" -gt "$delayX" ] || { echo "the section at $sectionX is not in the Delay's panel at $delayX"; exit 1; }
echo "the Delay's first section starts at x $sectionX"

# Its first knob fills the middle of a square cell: the cell's side from the grid's height.
cell=$(((panelHeight - 2 - unit * 3 / 2) * 100 / 315))
knobX=$((sectionX + cell / 2))
knobY=$((gridTop + cell * 7 / 10))
labelY=$((gridTop + cell * 16 / 100))
labelHeight=$((cell / 4))
before="$("$windowCheck" digest "$window" "$home/before.png" "$(windowX "$sectionX")" "$(windowY "$labelY")" "$cell" "$labelHeight")"
xdotool mousemove "$(screenX "$knobX")" "$(screenY "$knobY")" mousedown 1
for step in 1 2 3 4 5 6; do
    xdotool mousemove "$(screenX "$knobX")" "$(screenY $((knobY - 8 * step)))"
    sleep 0.1
done
xdotool mouseup 1
sleep 0.5
after="$("$windowCheck" digest "$window" "$screenshots/standalone-delay-dragged.png" "$(windowX "$sectionX")" \
    "$(windowY "$labelY")" "$cell" "$labelHeight")"
[ "$before" != "$after" ] || { echo "dragging the knob left its value text as it was"; exit 1; }
echo "dragging the first knob changed its value text"

# The hosted plug-in's panel: "Show" twice leaves one window named after the plug-in.
clickAt $((hostedX + 18)) "$headerSample"
hostedX="$("$windowCheck" locate "$window" "$home/rack.png" "$(windowY $((panelTop + 17)))" "$ampGroupColour" 6)" ||
    { echo "the hosted plug-in's panel did not open"; exit 1; }
hostedX=$((hostedX - border))
"$windowCheck" readable "$window" "$screenshots/standalone-hosted-editor.png" "$(windowX $((hostedX + 1 + unit / 6)))" \
    "$(windowY $((panelTop + 1 + 3 * unit)))" $((5 * unit)) "$unit" || { echo "no readable \"Show\" on the hosted plug-in's panel"; exit 1; }
# MDA Overdrive's window, still open, is put where the slots place their windows until they are
# moved (as the first window of a session opens): the new window opens where it does not hide it.
[ -n "$(xdotool search --onlyvisible --name "^MDA Overdrive - Amp FX\$" 2>/dev/null)" ] ||
    { echo "MDA Overdrive's window closed with its panel"; exit 1; }
xdotool windowmove --sync "$knobsWindow" 100 100 2>/dev/null || xdotool windowmove "$knobsWindow" 100 100
sleep 0.3
clickAt $((hostedX + showX)) "$showY"
pluginWindow="$(awaitWindowNamed "^${plugin} - Deep FX\$")"
[ -n "$pluginWindow" ] || { echo "\"Show\" opened no window named $plugin - Deep FX"; cat "$home/standalone.log"; exit 1; }
read -r lastX lastY lastWidth lastHeight < <(geometry "$knobsWindow")
read -r newX newY newWidth newHeight < <(geometry "$pluginWindow")
echo "MDA Overdrive's window at $lastX,$lastY ${lastWidth}x$lastHeight; $plugin's at $newX,$newY ${newWidth}x$newHeight"
[ $((newX + newWidth)) -le "$lastX" ] || [ "$newX" -ge $((lastX + lastWidth)) ] ||
    [ $((newY + newHeight)) -le "$lastY" ] || [ "$newY" -ge $((lastY + lastHeight)) ] ||
    { echo "$plugin's window opened over MDA Overdrive's"; exit 1; }
"$windowCheck" digest "$(($(xwininfo -root | awk '/Window id:/ { print $4 }')))" \
    "$screenshots/standalone-show-windows-apart.png" 0 0 10 10 >/dev/null
# Out of the way of the Standalone's window before the second click.
xdotool windowmove "$pluginWindow" 0 "$((y + editorOffsetY + editorHeight + 20))" || true
sleep 0.3
clickAt $((hostedX + showX)) "$showY"
sleep 0.5
windows="$(xdotool search --onlyvisible --name "^${plugin} - Deep FX\$" 2>/dev/null | wc -l)"
"$windowCheck" digest "$pluginWindow" "$screenshots/standalone-hosted-plugin-window.png" 0 0 10 10 >/dev/null
[ "$windows" -eq 1 ] || { echo "two clicks on \"Show\" left $windows windows named $plugin"; exit 1; }

# The state the Standalone saves on close holds MDA Overdrive's new drive.
closeAndReadSavedState >/dev/null
drive="$(python3 "$sessionFolder/read_saved_state.py" "$(grep -rl 'name="filterState"' "$home" | head -n 1)" \
    amp-effect-state-64:text | awk '/lv2:symbol "drive"/ { getline; print $2 }')"
echo "saved drive $drive"
awk -v drive="$drive" 'BEGIN { exit !(drive > 0.05) }' || { echo "the saved state keeps no new drive"; exit 1; }

echo "the Delay's knobs drag and show their values, \"Show\" opens the hosted plug-in's window once, and MDA" \
    "Overdrive's knobs set its parameters, which the saved state keeps"
