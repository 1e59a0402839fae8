#!/usr/bin/env bash
# Writes and tries a MIDI machine script on the script editor page as a user does: on a patch with
# machines in the first three MIDI machine slots (Sustain, Transposer, Bassline), a click on the
# fourth "MIDI FX" list opens its popup; typing "Create" and Return picks "Create custom MIDI
# effects...", which opens the page on "My MIDI Machine.lua". The script's text is replaced by a
# top-level Print("hello") and Apply runs it: the console's first line then holds the short "hello"
# (and no longer text, as an error would). "Rename" to "Taken", the name of another script of the
# folder, changes no file and the console says why (its first line no longer the short "hello");
# in the interface view, which hides the console, a box says why, and Return closes it. "Rename" to
# "Sub/Renamed" and back to "My MIDI Machine" leaves no emptied folder "Sub" behind.
# The page's close button brings the rack back; closed
# with its title bar's close button, the Standalone saves its state naming the three machines in
# the first three slots again and the script in the fourth, the slot whose list opened the page,
# and the script file holds the typed text. Screenshots of each step are kept in the screenshot
# folder. Skipped (exit 77) without a display.
set -euo pipefail

# Editor coordinates at u = 26 (the page 4 down): the first "MIDI FX" list's face (416, 230), the
# fourth's three rows of u + u/6 = 30 lower; the page's white script list (798, 94, 198, 491), its
# Apply button (447, 34, 95, 26), its code editor (4, 64, 790, 413), its console (4, 481, 790, 104)
# whose first line holds about 16 pixels of text, its "Rename" button (798, 60, 66, 26), its
# "Interface" and "Script" buttons (249 and 348, 30, 95, 26; the page 4 down) and its close button
# (950, 14, 39, 39).
listX=416
listY=$((230 + 3 * 30))
scriptListX=900
scriptListY=560
applyX=494
applyY=47
codeX=400
codeY=250
consoleLineY=483
consoleLineHeight=17
closeX=969
closeY=33
renameX=831
renameY=77
interfaceX=296
scriptX=395
viewButtonsY=47

command -v python3 >/dev/null 2>&1 || { echo "needs python3: skipped"; exit 77; }
# shellcheck source=standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

shot() { "$windowCheck" colour "$window" "$screenshots/standalone-script-editor-$1.png" 1 1 000000 255 >/dev/null || true; }

# First start: accept the terms; then a patch with machines in the first three slots.
acceptTermsOnFirstStart
patchFolder="$(presetPatchFolder)"
[ -d "$patchFolder" ] || { echo "no patch folder after the first start"; exit 1; }
cat >"$patchFolder/Script Editor.opatch" <<'PATCH'
<?xml version="1.0" encoding="UTF-8"?>

<patch>
  <midimachine1 value="Sustain"/>
  <midimachine2 value="Transposer"/>
  <midimachine3 value="Bassline"/>
  <description value="Machines to give back"/>
</patch>
PATCH
nextStartLoads "Script Editor"
# Another script, whose name a rename below tries to take.
mkdir -p "$settingsFolder/MIDIMachines"
printf -- '-- taken\n' >"$settingsFolder/MIDIMachines/Taken.lua"

startStandalone
awaitEditor
awaitStartUpPatch "Script Editor"

# "Create custom MIDI effects..." in the fourth MIDI machine list.
clickAt "$listX" "$listY"
xdotool type --delay 80 "Create"
sleep 0.3
xdotool key Return
sleep 1
xdotool mousemove 0 0
"$windowCheck" colour "$window" "$screenshots/standalone-script-editor-open.png" "$(windowX "$scriptListX")" \
    "$(windowY "$scriptListY")" ffffff 4 || { echo "the script editor page did not open"; exit 1; }

# A top-level Print in place of the template, then Apply.
clickAt "$codeX" "$codeY"
xdotool key ctrl+a
xdotool type --delay 40 'Print("hello")'
sleep 0.3
shot typed
clickAt "$applyX" "$applyY"
xdotool mousemove 0 0
sleep 1
"$windowCheck" readable "$window" "$screenshots/standalone-script-editor-applied.png" "$(windowX 8)" \
    "$(windowY "$consoleLineY")" 70 "$consoleLineHeight" || { echo "the console's first line is empty"; exit 1; }
if "$windowCheck" readable "$window" "$screenshots/standalone-script-editor-applied-right.png" "$(windowX 110)" \
    "$(windowY "$consoleLineY")" 400 "$consoleLineHeight" >/dev/null; then
    echo "the console's first line is longer than \"hello\""; exit 1
fi

# "Rename" to the other script's name: no file changes, and the console says why.
clickAt "$renameX" "$renameY"
xdotool key ctrl+a
xdotool type --delay 40 'Taken'
xdotool key Return
xdotool mousemove 0 0
saysWhy() {
    "$windowCheck" readable "$window" "$screenshots/standalone-script-editor-rename-taken.png" "$(windowX 110)" \
        "$(windowY "$consoleLineY")" 400 "$consoleLineHeight" >/dev/null
}
await saysWhy || { echo "renaming to a taken name left the console as it was (\"hello\")"; exit 1; }
[ "$(cat "$settingsFolder/MIDIMachines/Taken.lua")" = "-- taken" ] || { echo "the rename changed Taken.lua"; exit 1; }
[ -n "$(find "$home" -name "My MIDI Machine.lua")" ] || { echo "the refused rename took My MIDI Machine.lua away"; exit 1; }

# In the interface view, which hides the console, the refused rename says why in a box, which Return
# closes.
clickAt "$interfaceX" "$viewButtonsY"
clickAt "$renameX" "$renameY"
xdotool key ctrl+a
xdotool type --delay 40 'Taken'
xdotool key Return
xdotool mousemove 0 0
await messageBoxShown standalone-script-editor-rename-refused-box.png ||
    { echo "the refused rename in the interface view showed no box"; exit 1; }
"$windowCheck" readable "$window" "$screenshots/standalone-script-editor-rename-refused-box.png" \
    "$(windowX 200)" "$(windowY 300)" 600 60 >/dev/null || { echo "the refused rename's box is empty"; exit 1; }
xdotool key Return
boxGone() { ! messageBoxShown standalone-script-editor-rename-refused-closed.png; }
await boxGone || { echo "Return did not close the refused rename's box"; exit 1; }
clickAt "$scriptX" "$viewButtonsY"

# Into a sub-folder and back: the emptied sub-folder goes, as a patch's does.
scripts="$settingsFolder/MIDIMachines"
for name in "Sub/Renamed" "My MIDI Machine"; do
    clickAt "$renameX" "$renameY"
    xdotool key ctrl+a
    xdotool type --delay 40 "$name"
    xdotool key Return
    xdotool mousemove 0 0
    renamedTo() { [ -f "$scripts/$name.lua" ]; }
    await renamedTo || { echo "the rename to $name made no $name.lua:"; find "$scripts" -newer "$pluginSettings"; exit 1; }
done
[ ! -e "$scripts/Sub" ] || { echo "the rename left the emptied folder Sub behind"; exit 1; }
shot renamed-back

# The page's close button: the rack is back.
clickAt "$closeX" "$closeY"
sleep 1
xdotool mousemove 0 0
"$windowCheck" colour "$window" "$screenshots/standalone-script-editor-closed.png" "$(windowX "$scriptListX")" \
    "$(windowY "$scriptListY")" ffffff 4 >/dev/null && { echo "the page did not close"; exit 1; }

# Close with the title bar's close button and read the saved state.
state="$(closeAndReadSavedState)" || { echo "the saved state could not be read"; exit 1; }
for expected in 'midimachine1 value="Sustain"' 'midimachine2 value="Transposer"' 'midimachine3 value="Bassline"' \
    'midimachine4 value="My MIDI Machine"'; do
    echo "$state" | grep -q "<$expected/>" ||
        { echo "the saved state lacks <$expected/>:"; echo "$state" | head -c 2000; exit 1; }
done

script="$(find "$home" -name "My MIDI Machine.lua" | head -n 1)"
[ -f "$script" ] || { echo "no My MIDI Machine.lua"; exit 1; }
grep -q 'Print("hello")' "$script" || { echo "the script file lacks the typed text:"; cat "$script"; exit 1; }

echo "the script editor runs a typed script in the slot it was opened from and gives the other slots back"
