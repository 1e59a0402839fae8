#!/usr/bin/env bash
# Starts the Standalone on a patch with the "Waveform" tool in the rack's tool slot and checks the
# tool displays as a user meets them: a click on the tool's header opens its panel, titled
# "Waveform", with the strip below the header band; a right-click on the header opens the slot's
# list, where typing "Poly" and Return puts the "Poly Tuner" in the slot (its panel stays open), and
# typing "MIDI Mon" and Return the "MIDI Monitor", whose panel shows the line naming where the MIDI
# goes. A click on the header closes the monitor's panel to its header and a second click opens it
# again, the destination line back in place. Screenshots of each step are kept in the screenshot
# folder. Skipped (exit 77) without a display.
set -euo pipefail

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# The rack row's geometry is the session's: the description and the tool. An open tool panel is as
# wide as its display wants: square, on the row's height less the gap, 312 - 4 = 308; the display
# lies one pixel inside it.
toolWidth=$((rackRowHeight - gap))
toolHeaderX=$(rackPanelX 1 "$closedWidth" "$closedWidth") # the description and the tool, closed
toolX=$(rackPanelX 1 "$closedWidth" "$toolWidth")          # the tool open
displayX=$((toolX + 1))
displayTop=$((panelTop + 1))
# The panel's title on the left half of its 36-high header band; the monitor's destination line at
# (u/6, int(1.5u), w - 2 u/6, u) of the display.
titleArea="$((toolX + 6)) $((panelTop + 6)) $((toolWidth / 2 - 12)) 24"
destinationArea="$((displayX + 4)) $((displayTop + 39)) $((toolWidth - 2 - 8)) 26"

titleDigest() { # name: a digest of the open panel's title area
    # shellcheck disable=SC2086
    set -- "$1" $titleArea
    "$windowCheck" digest "$window" "$screenshots/standalone-tool-displays-$1.png" "$(windowX "$2")" \
        "$(windowY "$3")" "$4" "$5"
}

readableIn() { # name x y width height: text stands out of its ground there
    "$windowCheck" readable "$window" "$screenshots/standalone-tool-displays-$1.png" "$(windowX "$2")" \
        "$(windowY "$3")" "$4" "$5"
}

# Puts the named tool into the slot through the list a right-click on the tool's header opens.
chooseTool() { # header-x text
    xdotool mousemove "$(screenX "$1")" "$(screenY "$openHeaderSample")" click 3
    sleep 0.7
    xdotool type --delay 80 "$2"
    sleep 0.3
    xdotool key Return
    sleep 1.5
    xdotool mousemove 0 0
    sleep 0.3
}

# First start: accept the terms; then a patch with the Waveform in the tool slot.
acceptTermsOnFirstStart
patchFolder="$(presetPatchFolder)"
[ -d "$patchFolder" ] || { echo "no patch folder after the first start"; exit 1; }
cat >"$patchFolder/Tool Displays.opatch" <<'PATCH'
<?xml version="1.0" encoding="UTF-8"?>

<patch>
  <tool value="Waveform"/>
  <description value="The tool displays"/>
</patch>
PATCH
nextStartLoads "Tool Displays" '<VALUE name="pluginvisibility" val="2"/>'

startStandalone
awaitEditor
awaitStartUpPatch "Tool Displays"

# The Waveform's panel opens on a click on its header, the title on its header band in the tool
# group's colour (palette entry 3, shaded as the rack shades its headers).
clickAt $((toolHeaderX + 18)) "$headerSample"
xdotool mousemove 0 0
sleep 0.5
"$windowCheck" colour "$window" "$screenshots/standalone-tool-displays-waveform.png" "$(windowX $((toolX + 3)))" \
    "$(windowY "$openHeaderSample")" "$(shaded c95d63)" 40 || { echo "no open tool panel where expected"; exit 1; }
waveformTitle="$(titleDigest waveform)"

# The slot's list puts the Poly Tuner in the slot; its panel stays open under the new title.
chooseTool $((toolX + toolWidth / 2)) "Poly"
tunerTitle="$(titleDigest poly-tuner)"
[ "$tunerTitle" != "$waveformTitle" ] || { echo "the tool's panel still shows the title \"Waveform\""; exit 1; }

# Then the MIDI Monitor, whose destination line can be read.
chooseTool $((toolX + toolWidth / 2)) "MIDI Mon"
monitorTitle="$(titleDigest midi-monitor)"
[ "$monitorTitle" != "$tunerTitle" ] || { echo "the tool's panel still shows the title \"Poly Tuner\""; exit 1; }
# shellcheck disable=SC2086
readableIn midi-monitor-destination $destinationArea ||
    { echo "the MIDI monitor shows no line naming where its MIDI goes"; exit 1; }

# A click on the header closes the panel: the row, centred again, shows the tool's closed header
# where the open panel's body was.
clickAt $((toolX + toolWidth / 2)) "$openHeaderSample"
xdotool mousemove 0 0
sleep 0.5
"$windowCheck" colour "$window" "$screenshots/standalone-tool-displays-midi-monitor-closed.png" \
    "$(windowX $((toolHeaderX + 18)))" "$(windowY "$headerSample")" "$(shaded c95d63)" 40 ||
    { echo "the header's click did not close the MIDI monitor's panel"; exit 1; }

# A second click on the closed header opens it again.
clickAt $((toolHeaderX + 18)) "$headerSample"
xdotool mousemove 0 0
sleep 0.5
# shellcheck disable=SC2086
readableIn midi-monitor-reopened $destinationArea ||
    { echo "the reopened MIDI monitor shows no destination line"; exit 1; }
[ "$(titleDigest midi-monitor-reopened-title)" = "$monitorTitle" ] ||
    { echo "the reopened panel is not titled \"MIDI Monitor\""; exit 1; }

echo "the tool slot shows the Waveform, the Poly Tuner and the MIDI Monitor, and the monitor closes and reopens by its header"
