#!/usr/bin/env bash
# Starts the Standalone under openbox (as a desktop runs it: frames, placement, focus) with the terms
# accepted and a plug-in cache of many LV2 effects (one with a name longer than a picker's cell) and
# Debian mda-lv2's "MDA Overdrive", which has no user interface of its own, and checks as a user
# meets them:
#  - the amp picker ("Select Amp", the first "Amp/FX" list) shows two whole columns between its
#    scroll zones and no cell in them, with an arrow in the right zone while columns lie beyond;
#    clicks in the right zone scroll on until the last column shows, when the arrow is on the left;
#  - "MDA Overdrive (LV2)", typed into the second "Amp/FX" list's search, opens its panel, whose
#    "Show" opens a window of its knobs ("MDA Overdrive - Amp FX") at the grid's size (three cells of 3 u and a margin of u / 6
#    around: 242 x 94) the first time and again after its close button closed it.
# Screenshots of each step are kept in the screenshot folder. Skipped (exit 77) without Xvfb,
# openbox or xdotool.
set -euo pipefail
version="$5"
windowManager=openbox

[ -f /usr/lib/lv2/mda.lv2/Overdrive.ttl ] || { echo "no mda-lv2 (scripts/setup.sh installs it)"; exit 1; }

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# The plug-in cache as a safe scan writes it: LV2 effects named as swh-lv2's and x42's are (the
# first list sorts them after the built-in amps), and MDA Overdrive.
writeSettings
cache="$settingsFolder/Plugins64"
mkdir -p "$cache"
describe() {
    cat >"$cache/LV2_$(tr -cd 'A-Za-z0-9_+-' <<<"$1").txt" <<EOT
<?xml version="1.0" encoding="UTF-8"?>

<PLUGIN name="$1" format="LV2" category="${3:-Effect Plugin}" manufacturer="Test" version="" file="$2"
        uniqueId="$4" isInstrument="0" numInputs="2" numOutputs="2" isShell="0" hasARAExtension="0" uid="$4"/>
EOT
}
number=0
for name in "1/3 Octave Spectrum Display Mono" "1/3 Octave Spectrum Display Stereo" "A-Law Compressor" \
    "AM Pitchshifter" "Aliasing" "Allpass Delay Line" "Analogue Oscillator" "Artificial Latency" "Auto Phaser" \
    "Bandpass Filter" "Barry's Satan Maximiser" "Bode Frequency Shifter" "Bode Frequency Shifter CV" \
    "Butterworth Highpass" "Chebyshev Distortion" "Comb Filter" "Comb Splitter" "Constant Signal Generator" \
    "Crossover Distortion" "DC Offset Remover" "Decimator" "Declipper" "Delayorama" "Diode Processor" \
    "Audio Divider" "DJ EQ" "DJ Flanger" "Dyson Compressor" "Exponential Signal Decay" \
    "Fractionally Addressed Delay Line" "Fast Lookahead Limiter" "FM Oscillator" "Foldover Distortion" \
    "Fast Overdrive" "Frequency Tracker" "Gate" "Giant Flange" "Gong Model" "GVerb" "Hermes Filter"; do
    number=$((number + 1))
    describe "$name" "urn:pelvanore:check:$number" "Effect Plugin" "$(printf '%08x' "$number")"
done
describe "MDA Overdrive" http://drobilla.net/plugins/mda/Overdrive "Distortion Plugin" 12b98fed

startStandalone
awaitEditor
awaitStartUpPatch Rhodes

# The amp picker, in the dialog centred on the editor: at u = 26 its grid is the dialog's width
# (500, from x 250) and 13 rows (338, from y 191); its scroll zones are 2 u = 52 wide at each side.
cellColour=303030
arrowColour=808080
zoneTop=191
zoneHeight=338
leftZone=250
rightZone=698
zone() { # zone LEFT|RIGHT COLOUR SCREENSHOT: how many of the zone's pixels have the colour
    local x=$leftZone
    [ "$1" = right ] && x=$rightZone
    "$windowCheck" count "$window" "$screenshots/$3" "$(windowX "$x")" "$(windowY "$zoneTop")" 52 "$zoneHeight" "$2" 2
}
clickAt 912 117
xdotool mousemove 0 0
sleep 0.5
"$windowCheck" readable "$window" "$screenshots/standalone-openbox-amp-picker.png" "$(windowX 300)" "$(windowY 191)" \
    400 26 || { echo "the amp list opened no picker"; exit 1; }
# Each step's fault is told (fault), and the check goes on to the next step.
cells="$(zone right "$cellColour" standalone-openbox-amp-picker.png)$(zone left "$cellColour" standalone-openbox-amp-picker.png)"
[ "$cells" = 00 ] || fault "the picker draws cells in its scroll zones ($cells)"
[ "$(zone right "$arrowColour" standalone-openbox-amp-picker.png)" -gt 50 ] ||
    fault "no arrow shows the columns beyond the right zone"
[ "$(zone left "$arrowColour" standalone-openbox-amp-picker.png)" -eq 0 ] || fault "an arrow shows columns before the first"

# Clicks in the right zone scroll to the last column: the arrow moves to the left zone.
for _ in 1 2 3 4 5; do
    clickAt $((rightZone + 26)) $((zoneTop + zoneHeight / 2))
done
xdotool mousemove 0 0
sleep 0.5
cells="$(zone right "$cellColour" standalone-openbox-amp-picker-end.png)$(zone left "$cellColour" standalone-openbox-amp-picker-end.png)"
[ "$cells" = 00 ] || fault "the scrolled picker draws cells in its scroll zones ($cells)"
[ "$(zone left "$arrowColour" standalone-openbox-amp-picker-end.png)" -gt 50 ] ||
    fault "no arrow shows the columns before the last ones"
[ "$(zone right "$arrowColour" standalone-openbox-amp-picker-end.png)" -eq 0 ] || fault "an arrow shows columns beyond the last"
xdotool key Escape
sleep 0.5
[ "$faults" -gt 0 ] || echo "the amp picker shows whole columns, and arrows where more lie"

# MDA Overdrive into the amp effect slot (the second "Amp/FX" list): its panel opens.
clickAt 912 147
xdotool type --delay 50 "MDA Over"
xdotool key Return
xdotool mousemove 0 0
ampGroupColour="$(shaded 266dd3)"
panelX=""
for _ in $(seq 20); do
    panelX="$("$windowCheck" locate "$window" "$home/rack.png" "$(windowY "$openHeaderSample")" "$ampGroupColour" 6 2>/dev/null)" &&
        break
    panelX=""
    sleep 0.5
done
[ -n "$panelX" ] || { echo "MDA Overdrive's panel did not open"; exit 1; }
panelX=$((panelX - border))

# "Show" at (u/6, 3u, w - 2 u/6, u) of its editor, one pixel inside the panel; twice, the window
# closed between by its own close button.
cell=$((3 * unit))
for opening in first second; do
    clickAt $((panelX + 1 + unit / 6 + 20)) $((panelTop + 1 + 3 * unit + unit / 2))
    knobs="$(awaitWindowNamed "^MDA Overdrive - Amp FX\$")"
    [ -n "$knobs" ] || { echo "\"Show\" opened no window named MDA Overdrive"; exit 1; }
    sleep 1
    read -r knobsX knobsY knobsWidth knobsHeight < <(geometry "$knobs")
    "$windowCheck" digest "$knobs" "$screenshots/standalone-openbox-plugin-window-$opening.png" 0 0 4 4 >/dev/null
    if [ "$knobsWidth" -ne $((3 * cell + 2 * gap)) ] || [ "$knobsHeight" -ne $((cell + 4 * gap)) ]; then
        fault "the $opening opening of MDA Overdrive's window is ${knobsWidth}x$knobsHeight, not its grid's $((3 * cell + 2 * gap))x$((cell + 4 * gap))"
    fi
    # The close button at the right end of openbox's title bar, above the window.
    xdotool mousemove $((knobsX + knobsWidth - 10)) $((knobsY - 9)) click 1
    awaitWindowGone "^MDA Overdrive - Amp FX\$" || { echo "the close button left MDA Overdrive's window open"; exit 1; }
done

[ "$faults" -eq 0 ] || exit 1
echo "MDA Overdrive's window opens at its grid's size each time"
