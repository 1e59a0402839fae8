#!/usr/bin/env bash
# Starts the Standalone on a patch with "Cabinet 1" in the amp cabinet slot (10) and the reverb in
# its slot (13), both panels open, and checks their editors as a user meets them: "Generate" puts a
# new reverb into the slot and the impulse picture under it changes; "Random" puts a new cabinet
# into the slot, whose header then reads "Custom Cabinet" (the header's title changes) and whose
# picture changes; a program chosen in the reverb's list leaves the cabinet's reference and current
# pictures as they were; "Similar" searches for five seconds, during which a click on the description's
# closed header opens it at once (the window answers while the search runs), and when the search
# ends the current cabinet's picture changes again. Screenshots of each step are kept in the
# screenshot folder. Skipped (exit 77) without a display.
set -euo pipefail
searchSeconds=5

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"
descriptionColour="$(shaded d9f0ff)"

# The rack row's geometry is the session's. Open, the cabinet's panel is 6u = 156 wide, the
# reverb's 12 (u + s) = 360, the description's 234; each editor lies one pixel inside its panel.
cabinetWidth=$((6 * unit))
reverbWidth=$((12 * (unit + gap)))
descriptionWidth=234
editorTop=$((panelTop + 1))

# Closed: description, cabinet, reverb. The reverb opened first, then the cabinet.
reverbHeaderX=$(rackPanelX 2 "$closedWidth" "$closedWidth" "$closedWidth")
cabinetHeaderX=$(rackPanelX 1 "$closedWidth" "$closedWidth" "$reverbWidth")
cabinetX=$(($(rackPanelX 1 "$closedWidth" "$cabinetWidth" "$reverbWidth") + 1))
reverbX=$(($(rackPanelX 2 "$closedWidth" "$cabinetWidth" "$reverbWidth") + 1))
descriptionHeaderX=$(($(rackPanelX 0 "$closedWidth" "$cabinetWidth" "$reverbWidth") + 18))
# With the description open too, the row starts further left.
descriptionOpenX=$(rackPanelX 0 "$descriptionWidth" "$cabinetWidth" "$reverbWidth")
cabinetOpenX=$(($(rackPanelX 1 "$descriptionWidth" "$cabinetWidth" "$reverbWidth") + 1))

# Editor coordinates (the editors are 2 narrower than their panels): the reverb's "Generate" at
# (w - 3u - s, 7u, 3u, u) and its picture at (s + 1, 8u + 1, w - 2s - 2, 3u - 2); the cabinet's
# current view at (10, 47, 134, 80) and "Random" and "Similar" side by side below it at y 131.
reverbEditorWidth=$((reverbWidth - 2))
generateX=$((reverbX + reverbEditorWidth - 3 * unit - 4 + 3 * unit / 2))
generateY=$((editorTop + 7 * unit + unit / 2))
reverbPicture=("$((reverbX + 5))" "$((editorTop + 8 * unit + 1))" "$((reverbEditorWidth - 10))" "$((3 * unit - 2))")
randomX=$((cabinetX + 10 + 33))
similarX=$((cabinetX + 10 + 67 + 33))
buttonY=$((editorTop + 131 + unit / 2))
cabinetTitle=("$((cabinetX - 1))" "$((panelTop + 2))" "$cabinetWidth" 30)
# The cabinet's reference view at (10, 173, 134, 80), its picture 2 inside; the reverb's program
# list on its header band at (w/2 + 3s, s, w/2 - 4s, u).
cabinetReference=("$((cabinetX + 12))" "$((editorTop + 175))" 130 76)
reverbProgramList=("$((reverbX + reverbEditorWidth / 2 + 3 * gap))" "$((editorTop + gap))"
    "$((reverbEditorWidth / 2 - 4 * gap))" "$unit")

digestOf() { # name x y width height (editor coordinates)
    "$windowCheck" digest "$window" "$screenshots/standalone-impulse-editors-$1.png" "$(windowX "$2")" \
        "$(windowY "$3")" "$4" "$5"
}

# First start: accept the terms; then a patch of the cabinet and the reverb, several panels open
# at a time, and a search of five seconds.
acceptTermsOnFirstStart
usePatch "Impulse Editors" '<VALUE name="pluginvisibility" val="2"/>' \
    "<VALUE name=\"cabinetSearchTime\" val=\"$searchSeconds\"/>" <<'PATCH'
<?xml version="1.0" encoding="UTF-8"?>

<patch>
  <amp-cabinet value="Cabinet 1 (1_1801053456648607582)"/>
  <reverb value="Reverb"/>
  <description value="A cabinet and a reverb"/>
</patch>
PATCH

startStandalone
awaitEditor
awaitStartUpPatch "Impulse Editors"

# Open the reverb's panel, then the cabinet's; the centred row moves left as each opens.
clickAt $((reverbHeaderX + 18)) "$headerSample"
clickAt $((cabinetHeaderX + 18)) "$headerSample"
xdotool mousemove "$(screenX 500)" "$(screenY 100)"
sleep 0.5

# "Generate": a new reverb, a new picture.
before="$(digestOf reverb-opened "${reverbPicture[@]}")"
clickAt "$generateX" "$generateY"
xdotool mousemove "$(screenX 500)" "$(screenY 100)"
sleep 1
after="$(digestOf reverb-generated "${reverbPicture[@]}")"
echo "the reverb's picture: $before before \"Generate\", $after after"
[ "$before" != "$after" ] || { echo "\"Generate\" did not change the reverb's picture"; exit 1; }

# "Random": a new cabinet named "Custom Cabinet" on its header, and its picture.
titleBefore="$(digestOf cabinet-opened "${cabinetTitle[@]}")"
pictureBefore="$(digestOf cabinet-picture-opened $((cabinetX + 12)) $((editorTop + 49)) 130 76)"
clickAt "$randomX" "$buttonY"
xdotool mousemove "$(screenX 500)" "$(screenY 100)"
sleep 0.5
titleAfter="$(digestOf cabinet-random "${cabinetTitle[@]}")"
pictureAfter="$(digestOf cabinet-picture-random $((cabinetX + 12)) $((editorTop + 49)) 130 76)"
[ "$titleBefore" != "$titleAfter" ] || { echo "the cabinet's header did not change after \"Random\""; exit 1; }
[ "$pictureBefore" != "$pictureAfter" ] || { echo "\"Random\" did not change the cabinet's picture"; exit 1; }

# A program chosen in the reverb's list (with the keyboard: three rows down, Return) builds the
# reverb's panel anew and no other: the cabinet's editor keeps the reference "Similar" searches
# around (the loaded cabinet's picture) and shows the random cabinet as the current one.
referenceBefore="$(digestOf cabinet-reference-random "${cabinetReference[@]}")"
faceBefore="$(digestOf reverb-program-before "${reverbProgramList[@]}")"
clickAt $((reverbProgramList[0] + reverbProgramList[2] / 2)) $((reverbProgramList[1] + unit / 2))
xdotool key Down Down Down Return
sleep 1
xdotool mousemove "$(screenX 500)" "$(screenY 100)"
sleep 0.5
faceAfter="$(digestOf reverb-program-chosen "${reverbProgramList[@]}")"
[ "$faceBefore" != "$faceAfter" ] || { echo "no other program was chosen in the reverb's list"; exit 1; }
[ "$(digestOf cabinet-reference-kept "${cabinetReference[@]}")" = "$referenceBefore" ] ||
    { echo "a choice in the reverb's list reset the cabinet's reference"; exit 1; }
[ "$(digestOf cabinet-picture-kept $((cabinetX + 12)) $((editorTop + 49)) 130 76)" = "$pictureAfter" ] ||
    { echo "a choice in the reverb's list changed the cabinet's current picture"; exit 1; }

# "Similar", then at once the description's header: it opens while the search runs.
started=$(date +%s%N)
clickAt "$similarX" "$buttonY"
clickAt "$descriptionHeaderX" "$headerSample"
"$windowCheck" colour "$window" "$screenshots/standalone-impulse-editors-searching.png" \
    "$(windowX $((descriptionOpenX + descriptionWidth - 10)))" "$(windowY "$openHeaderSample")" \
    "$descriptionColour" 6 || { echo "the description did not open during the search"; exit 1; }
answered=$((($(date +%s%N) - started) / 1000000))
echo "the description opened ${answered} ms after \"Similar\" was clicked"
[ "$answered" -lt $((searchSeconds * 1000)) ] ||
    { echo "the window answered only after the ${searchSeconds}-second search"; exit 1; }

# The search ends and puts its cabinet into the slot.
sleep $((searchSeconds + 1))
xdotool mousemove "$(screenX 500)" "$(screenY 100)"
sleep 0.5
pictureFound="$(digestOf cabinet-similar $((cabinetOpenX + 12)) $((editorTop + 49)) 130 76)"
[ "$pictureFound" != "$pictureAfter" ] || { echo "the search put no new cabinet into the slot"; exit 1; }

echo "the reverb editor generates, the cabinet editor mines at random and searches while the window answers"
