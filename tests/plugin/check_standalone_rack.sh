#!/usr/bin/env bash
# Starts the Standalone on a patch of several modules ("Bassline Playalong", one of the preset
# patches a first start writes) and checks the control panel's rack row as a user meets it: every
# module panel closed to its header, read upwards, in its slot group's colour shaded by the
# contrast (the description's light blue first, then the first MIDI machine's orange, the row
# centred); a click on a closed header opens that panel (the centred row widens by the open panel's
# width less the closed header, half on each side); a click on the description's header opens it and the text typed into its field (once
# the old text is selected and deleted) shows there, a Return starting a second line; a click on the
# open machine's header closes it, leaving no black pixel of its outline where the open panel was.
# Screenshots of each step are kept in the screenshot folder. Skipped (exit 77) without a display.
set -euo pipefail

# The rack row's geometry is the session's (standalone_session.sh); an open panel is as wide as its
# editor wants (the first machine's, the Bassline editor, 8 u = 208), the description's nine
# units, 234.
openWidth=208
descriptionWidth=234

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

midiMachineColour="$(shaded ea8c55)"
descriptionColour="$(shaded d9f0ff)"

# First start: accept the terms; the preset patches are written.
acceptTermsOnFirstStart
[ -f "$settingsFolder/BassPatches/Bassline Playalong.opatch" ] ||
    { echo "no preset patch Bassline Playalong:"; find "$home" -name "*.opatch" | head; exit 1; }

# Second start on the patch.
nextStartLoads "Bassline Playalong"
startStandalone
awaitEditor
awaitStartUpPatch "Bassline Playalong"

# The description first, then the machines; the row centred in the area.
descriptionX="$("$windowCheck" locate "$window" "$screenshots/standalone-rack-closed.png" "$(windowY "$headerSample")" "$descriptionColour" 4)" ||
    { echo "no description header in the rack row"; exit 1; }
descriptionX=$((descriptionX - border))
machineX="$("$windowCheck" locate "$window" "$home/rack.png" "$(windowY "$headerSample")" "$midiMachineColour" 4)" ||
    { echo "the first MIDI machine's closed header is not in its group's colour"; exit 1; }
machineX=$((machineX - border))
echo "the description's header starts at x $descriptionX of the editor, the first machine's at $machineX"
[ "$machineX" -gt "$descriptionX" ] || { echo "the description is not the row's first module"; exit 1; }
[ "$descriptionX" -gt $((2 * closedWidth)) ] || { echo "the row of several modules is not centred"; exit 1; }

# A click on the machine's closed header opens its panel: the centred row widens on both sides.
clickAt $((machineX + 18)) "$headerSample"
opened="$("$windowCheck" locate "$window" "$home/rack.png" "$(windowY "$headerSample")" "$descriptionColour" 4)"
opened=$((opened - border))
shift=$(((openWidth - closedWidth) / 2))
[ $((descriptionX - opened - shift)) -ge -1 ] && [ $((descriptionX - opened - shift)) -le 1 ] ||
    { echo "the row did not widen by $((openWidth - closedWidth)): the description moved from $descriptionX to $opened"; exit 1; }
machineX=$((machineX - shift))
"$windowCheck" colour "$window" "$screenshots/standalone-rack-open.png" "$(windowX $((machineX + openWidth - 10)))" \
    "$(windowY "$openHeaderSample")" "$midiMachineColour" 6 ||
    { echo "the opened panel's header does not run along its top"; exit 1; }

# Open the description, then type into its field: its old text selected and deleted, two lines.
clickAt $((opened + 18)) "$headerSample"
opened=$((opened - (descriptionWidth - closedWidth) / 2))
fieldX=$((opened + 1 + unit / 6))
fieldY=$((panelTop + 1 + unit / 6 + unit * 14 / 10))
fieldWidth=$((descriptionWidth - 2 - 2 * (unit / 6)))
lineHeight=$((unit * 6 / 10 + 2))
"$windowCheck" colour "$window" "$screenshots/standalone-rack-description.png" "$(windowX $((opened + descriptionWidth - 10)))" \
    "$(windowY "$openHeaderSample")" "$descriptionColour" 6 || { echo "the description did not open"; exit 1; }
clickAt $((fieldX + 20)) $((fieldY + 10))
xdotool key ctrl+a BackSpace
sleep 0.3
if "$windowCheck" readable "$window" "$screenshots/standalone-rack-description-empty.png" "$(windowX "$fieldX")" \
    "$(windowY "$fieldY")" "$fieldWidth" "$((2 * lineHeight))"; then
    echo "the description's field was not emptied"; exit 1
fi
xdotool type --delay 50 "Hello"
xdotool key Return
xdotool type --delay 50 "rack"
sleep 0.5
"$windowCheck" readable "$window" "$screenshots/standalone-rack-description-typed.png" "$(windowX "$fieldX")" \
    "$(windowY "$fieldY")" "$fieldWidth" "$lineHeight" || { echo "the typed line does not show"; exit 1; }
"$windowCheck" readable "$window" "$home/second-line.png" "$(windowX "$fieldX")" \
    "$(windowY $((fieldY + lineHeight)))" "$fieldWidth" "$lineHeight" || { echo "Return started no second line"; exit 1; }

# A click on the open machine's header closes it again: the outline goes with it (no black pixel
# stays along the row above the panel's old place, beside the closed header's own outline).
machineOpenX="$("$windowCheck" locate "$window" "$home/rack.png" "$(windowY "$openHeaderSample")" "$midiMachineColour" 6)" ||
    { echo "the open machine panel is gone"; exit 1; }
machineOpenX=$((machineOpenX - border))
clickAt $((machineOpenX + openWidth / 2)) "$openHeaderSample"
machineClosedX=$((machineOpenX + (openWidth - closedWidth) / 2))
outlineY=$((panelTop - 1))
sleep 1 # the outline's flash has faded to black
# (The located edge may lie a pixel inside the panel's rounded corner: two pixels are left either
# side of the closed header's outline.)
staleLeft="$("$windowCheck" count "$window" "$screenshots/standalone-rack-closed-again-faded.png" \
    "$(windowX $((machineOpenX - 2)))" "$(windowY "$outlineY")" $((machineClosedX - machineOpenX - 1)) 1 000000 8)"
staleRight="$("$windowCheck" count "$window" "$home/rack.png" "$(windowX $((machineClosedX + closedWidth + 2)))" \
    "$(windowY "$outlineY")" $((machineOpenX + openWidth - machineClosedX - closedWidth)) 1 000000 8)"
echo "black pixels left along y $outlineY where the open panel's outline was: $staleLeft and $staleRight"
[ "$staleLeft" -eq 0 ] && [ "$staleRight" -eq 0 ] ||
    { echo "the closed panel's outline stayed on screen"; exit 1; }

echo "the rack row shows the patch's modules in their colours, opens a clicked panel and takes a description"
