#!/usr/bin/env bash
# Loads a MIDI machine from the control panel as a user does: with the terms accepted, a click on
# the first "MIDI FX" list opens its popup; typing "Arp" and Return loads the Arpeggiator into
# rack slot 0. The list's face then shows "Arpeggiator" in the MIDI machines' group colour shaded by
# the contrast, and the module joins the rack row. Right and Left move the selected module's
# outline along the row. Closed with its title bar's close button, the Standalone saves its state
# ("filterState" in its settings, a "VC2!" blob) naming "Arpeggiator" in "midimachine1"; the
# rendered example with that machine in the slot sends far more note-ons than without it.
# Screenshots of each step are kept in the screenshot folder. Skipped (exit 77) without a display.
set -euo pipefail
render="$5"
example="$6"

# The first "MIDI FX" list at the editor's size (u 26): the MIDI machines section at (502, 92) of
# the page, 4 down; its first list at (88, 6), 151 x 26; its face's centre at (416+, 230).
listX=416
listY=230
faceSampleX=350 # left of the face's centred text: its radial shading is some 8 % darker there

[ -x "$render" ] || { echo "no render tool at $render"; exit 1; }

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

midiMachineColour="$(shaded ea8c55)"

acceptTermsOnFirstStart
startStandalone
awaitEditor
sleep 2

# Choose the Arpeggiator in the first list.
clickAt "$listX" "$listY"
xdotool type --delay 80 "Arp"
sleep 0.3
xdotool key Return
sleep 1
xdotool mousemove 0 0
"$windowCheck" colour "$window" "$screenshots/standalone-midi-machine-loaded.png" "$(windowX "$faceSampleX")" \
    "$(windowY "$listY")" "$midiMachineColour" 20 ||
    { echo "the first MIDI FX list's face is not in the MIDI machines' colour"; exit 1; }

# The arrows move the selected module's outline along the row.
xdotool key Right
sleep 0.5
"$windowCheck" colour "$window" "$screenshots/standalone-midi-machine-right.png" 1 1 000000 255 >/dev/null || true
xdotool key Left
sleep 0.5
"$windowCheck" colour "$window" "$screenshots/standalone-midi-machine-left.png" 1 1 000000 255 >/dev/null || true

# Close with the title bar's close button and read the saved state.
state="$(closeAndReadSavedState)" || { echo "the saved state could not be read"; exit 1; }
echo "$state" | grep -q '<midimachine1 value="Arpeggiator"/>' ||
    { echo "the saved state does not name the Arpeggiator in midimachine1:"; echo "$state" | head -c 2000; exit 1; }

# The machine's effect: more note-ons with the Arpeggiator in the first slot than without.
countNoteOns() { HOME="$home" XDG_CONFIG_HOME="$home/.config" "$render" --midi "$home/notes.mid" "$@" "$example" | grep -c "note-on" || true; }
plain="$(countNoteOns)"
arpeggiated="$(countNoteOns --slot midimachine1=Arpeggiator)"
echo "note-ons: $plain without the machine, $arpeggiated with it"
[ "$arpeggiated" -gt $((2 * plain)) ] || { echo "the Arpeggiator did not multiply the notes"; exit 1; }

echo "the first MIDI FX list loads the Arpeggiator, which the saved state keeps"
