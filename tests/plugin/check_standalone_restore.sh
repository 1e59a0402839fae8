#!/usr/bin/env bash
# "Restore patches" and "Restore MIDI Machines" in the Preferences dialog, as a user meets them under
# openbox, after a first start wrote the preset patches and the MIDI machines: the preset "Weeping"
# saved with the noise gate changed and a line added to "MIDIMachines/Dynamics.lua". Each button
# first asks, leaving the file as the user left it; "Cancel" writes nothing; asked again, "OK"
# writes the file back as shipped and a notice says it is done. With nothing changed any more,
# "Restore patches" asks nothing and says at once that it is done. Screenshots of each step are
# kept in the screenshot folder. Skipped (exit 77) without Xvfb, openbox or xdotool.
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

# At the editor's size (u 26): the footer's "Preferences" button; in the dialog (500 x 350 at
# (250, 158), its page from 52 down) "Restore patches" and "Restore MIDI Machines" at (431, 394)
# and (431, 424), 156 x 26.
preferencesX=127 preferencesY=18
restorePatchesX=509 restorePatchesY=407
restoreMachinesX=509 restoreMachinesY=437
# A box's buttons: "OK" 100 wide centred, "Cancel" right of it (its face, left of its text, at
# cancelFaceX), in a row u/2 above the box's bottom, which the message's lines place; the
# buttons' faces are 5f5f5f.
okX=500 cancelX=605 cancelFaceX=562 buttonFace=5f5f5f

acceptTermsOnFirstStart
folder="$home/.config/Pelvanore"
weeping="$(find "$folder" -name "Weeping.opatch" | head -n 1)"
dynamics="$folder/MIDIMachines/Dynamics.lua"
if [ ! -f "$weeping" ] || [ ! -f "$dynamics" ]; then
    echo "the first start wrote no Weeping or Dynamics.lua"
    exit 1
fi
cp "$weeping" "$home/weeping-shipped"
cp "$dynamics" "$home/dynamics-shipped"

# The user's changes: the noise gate of Weeping (0.24 as shipped) set to 0.5, and a line of
# Dynamics.
sed -i 's/\(<noise[-a-z]* value="\)[^"]*"/\10.5"/' "$weeping"
cmp -s "$weeping" "$home/weeping-shipped" && { echo "Weeping holds no noise gate:"; grep -i noise "$weeping"; exit 1; }
printf '\n-- my own line\n' >>"$dynamics"
cp "$weeping" "$home/weeping-mine"
cp "$dynamics" "$home/dynamics-mine"

startStandalone
awaitEditor
awaitStartUpPatch Rhodes

faults=0
fault() { echo "$1"; faults=$((faults + 1)); }

# findButtons SHOT: the row of the message box's buttons (buttonRow), false without a box. A box is
# 2/3 of the editor wide and centred at its own height, its ground c8c8c8; a column 5 pixels inside
# its right edge is ground but for its rounded corners' three rows at either end. Its buttons' row
# is centred u below its bottom's 1.5 u.
boxGround=c8c8c8 boxRightColumn=828 cornerRows=3
buttonRow=""
findButtons() {
    local ground
    buttonRow=""
    ground="$("$windowCheck" count "$window" "$screenshots/standalone-restore-$1.png" "$(windowX "$boxRightColumn")" \
        "$(windowY 0)" 1 "$editorHeight" "$boxGround" 4 2>/dev/null || true)"
    [ "${ground:-0}" -gt $((2 * unit)) ] || return 1
    buttonRow=$(((editorHeight + ground + 2 * cornerRows) / 2 - unit))
}

# The dialog shows once "Restore patches" reads on its button (a click on a window just shown may
# only give it the focus: up to three clicks).
openPreferences() {
    local attempt
    for attempt in 1 2 3; do
        clickAt "$preferencesX" "$preferencesY"
        xdotool mousemove 0 0
        sleep 0.5
        "$windowCheck" readable "$window" "$screenshots/standalone-restore-preferences.png" \
            "$(windowX $((restorePatchesX - 60)))" "$(windowY $((restorePatchesY - 8)))" 120 16 >/dev/null && return 0
        echo "attempt $attempt: no Preferences dialog yet"
    done
    echo "the Preferences dialog did not open"
    exit 1
}

# restoreStep BUTTON-X BUTTON-Y NAME FILE: the button asks first and leaves the file; "Cancel"
# writes nothing; "OK" writes it back as shipped, and a notice says so.
restoreStep() {
    local buttonX="$1" buttonY="$2" name="$3" file="$4"
    clickAt "$buttonX" "$buttonY"
    xdotool mousemove 0 0
    sleep 0.5
    cmp -s "$file" "$home/$name-mine" || fault "$name: the click wrote over the user's file before asking"
    if ! findButtons "$name-question"; then
        fault "$name: no question with \"OK\" and \"Cancel\" showed"
        return
    fi
    "$windowCheck" colour "$window" "$screenshots/standalone-restore-$name-question.png" \
        "$(windowX "$cancelFaceX")" "$(windowY "$buttonRow")" "$buttonFace" 3 >/dev/null ||
        fault "$name: the question has no \"Cancel\""

    clickAt "$cancelX" "$buttonRow"
    xdotool mousemove 0 0
    sleep 0.5
    cmp -s "$file" "$home/$name-mine" || fault "$name: \"Cancel\" wrote over the user's file"
    findButtons "$name-cancelled" && fault "$name: a box stays open after \"Cancel\""

    clickAt "$buttonX" "$buttonY"
    xdotool mousemove 0 0
    sleep 0.5
    findButtons "$name-asked-again" || { fault "$name: no question the second time"; return; }
    clickAt "$okX" "$buttonRow"
    xdotool mousemove 0 0
    sleep 0.7
    cmp -s "$file" "$home/$name-shipped" || fault "$name: \"OK\" did not write the file back as shipped"
    if findButtons "$name-done"; then
        "$windowCheck" colour "$window" "$screenshots/standalone-restore-$name-done.png" \
            "$(windowX "$cancelFaceX")" "$(windowY "$buttonRow")" "$buttonFace" 3 >/dev/null &&
            fault "$name: the notice has a second button"
        clickAt "$okX" "$buttonRow"
        xdotool mousemove 0 0
        sleep 0.5
    else
        fault "$name: no notice said the restore was done"
    fi
}

openPreferences
restoreStep "$restorePatchesX" "$restorePatchesY" weeping "$weeping"
restoreStep "$restoreMachinesX" "$restoreMachinesY" dynamics "$dynamics"

# Nothing changed now: no question, a notice at once.
clickAt "$restorePatchesX" "$restorePatchesY"
xdotool mousemove 0 0
sleep 0.7
if findButtons unchanged; then
    "$windowCheck" colour "$window" "$screenshots/standalone-restore-unchanged.png" \
        "$(windowX "$cancelFaceX")" "$(windowY "$buttonRow")" "$buttonFace" 3 >/dev/null &&
        fault "with nothing changed, the restore still asks"
else
    fault "with nothing changed, no notice said the restore was done"
fi

[ "$faults" -eq 0 ] || exit 1
echo "the restores ask before they write over the user's changes and say when they are done"
