#!/usr/bin/env bash
# Fills the rack as a user does and opens each module's panel in turn, under openbox: on the preset
# patch "Weeping", with one module panel open at a time, the slot lists add the Arpeggiator (the
# fourth "MIDI FX"), Delay (the instrument's effect), Varu Dorezizoz ("Deep FX"), Tube Amp (the
# amp), Flanger ("Master FX") and Cabinet 2 (the mixer's cabinet). Every slot then holds a module
# and the row's fourteen closed headers leave the open panel 436 of the 780 pixels Varu
# Dorezizoz's editor asks for: its panel shows the editor scaled to that width, so that its eight
# "String Harmonics" sliders show inside the panel, and the row's last header (the reverb's) still
# ends on the row. Left, then Right, open each panel of the rack
# alone in turn (the description's by a click on its header); a screenshot of each is kept to look
# at. Skipped (exit 77) without Xvfb, openbox or xdotool.
set -euo pipefail
standalone="$1"
title="$2"
screenshots="$3"
windowCheck="$4"
editorWidth=1000
editorHeight=667
windowManager=openbox

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# The slot lists' faces at the editor's size (u 26): the MIDI machines section's fourth list, the
# instrument section's effect list, the amp section's "Deep FX" and amp lists, the mixer's effect
# and cabinet lists.
declare -A listAt=(
    [Arpeggiator]="416 320" [Delay]="665 179" [Varu Dorezizoz]="914 89"
    [Tube Amp]="914 119" [Flanger]="664 260" [Cabinet 2]="664 290"
)
added=("Arpeggiator" "Delay" "Varu Dorezizoz" "Tube Amp" "Flanger" "Cabinet 2")

# With one panel open, the row starts u/6 from the left: the description's closed header, then the
# slots' from 0 on, each closedWidth and a gap apart. Varu Dorezizoz (slot 7) comes ninth.
pitch=$((closedWidth + gap))
varuX=$((gap + 8 * pitch))
varuWidth=436
# The meters of its eight sliders (their dark ground, 242424), in the editor scaled by 434 / 778
# below a band that ends where the header's does: 114 down the panel, the first 241 in, the last
# 400 in.
meterXs=(241 262 284 306 335 357 378 400)
meterY=$((panelTop + 114))

acceptTermsOnFirstStart
nextStartLoads "Weeping" '<VALUE name="pluginvisibility" val="1"/>'
startStandalone
awaitEditor
awaitStartUpPatch "Weeping"

faults=0
fault() { echo "$1"; faults=$((faults + 1)); }

for name in "${added[@]}"; do
    read -r listX listY <<<"${listAt[$name]}"
    clickAt "$listX" "$listY"
    xdotool type --delay 80 "$name"
    sleep 0.3
    xdotool key Return
    sleep 1
    xdotool mousemove 0 0
done
sleep 0.5
"$windowCheck" digest "$window" "$screenshots/standalone-full-rack-added.png" 0 0 4 4 >/dev/null

# Varu Dorezizoz's panel: a click on its header opens it alone.
clickAt $((varuX + closedWidth / 2)) "$headerSample"
xdotool mousemove 0 0
sleep 0.7
shot="$screenshots/standalone-full-rack-varu-dorezizoz.png"
"$windowCheck" colour "$window" "$shot" "$(windowX $((varuX + 3)))" "$(windowY "$openHeaderSample")" \
    "$(shaded 266dd3)" 12 >/dev/null || fault "Varu Dorezizoz's panel did not open at $varuX"
"$windowCheck" colour "$window" "$shot" "$(windowX $((varuX + varuWidth + gap + closedWidth / 2)))" \
    "$(windowY "$headerSample")" "$(shaded 266dd3)" 12 >/dev/null ||
    fault "the header after Varu Dorezizoz's panel is not where a panel $varuWidth wide leaves it"
"$windowCheck" colour "$window" "$shot" "$(windowX $((editorWidth - closedWidth / 2)))" "$(windowY "$headerSample")" \
    "$(shaded 8963ba)" 12 >/dev/null || fault "the reverb's header, the row's last, does not end at the row's right edge"
for slider in 1 2 3 4 5 6 7 8; do
    meterX=$((varuX + meterXs[slider - 1]))
    "$windowCheck" colour "$window" "$shot" "$(windowX "$meterX")" "$(windowY "$meterY")" 242424 6 >/dev/null ||
        fault "Varu Dorezizoz's \"String Harmonics\" slider $slider does not show at ($meterX, $meterY)"
done

# Each panel alone, its header along the top in its group's colour where the closed headers before
# it end: Left back to the first slot, then Right along the row; the description's by a click.
groupColour=(ea8c55 ea8c55 ea8c55 ea8c55 c95d63 c95d63 c95d63 266dd3 266dd3 266dd3 266dd3 8963ba 8963ba 8963ba)
for _ in 1 2 3 4 5 6 7; do xdotool key Left; sleep 0.2; done
for slot in 0 1 2 3 4 5 6 7 8 9 10 11 12 13; do
    sleep 0.7
    panelX=$((gap + (slot + 1) * pitch))
    "$windowCheck" colour "$window" "$screenshots/standalone-full-rack-panel-$(printf %02d "$slot").png" \
        "$(windowX $((panelX + 3)))" "$(windowY "$openHeaderSample")" "$(shaded "${groupColour[slot]}")" 12 >/dev/null ||
        fault "slot $slot's panel does not show open at $panelX"
    xdotool key Right
done
clickAt $((gap + closedWidth / 2)) "$headerSample"
xdotool mousemove 0 0
sleep 0.7
"$windowCheck" colour "$window" "$screenshots/standalone-full-rack-panel-14.png" "$(windowX $((gap + 3)))" \
    "$(windowY "$openHeaderSample")" "$(shaded d9f0ff)" 12 >/dev/null || fault "the description's panel does not show open"

[ "$faults" -eq 0 ] || exit 1
echo "the full rack shows each panel alone, Varu Dorezizoz's whole"
