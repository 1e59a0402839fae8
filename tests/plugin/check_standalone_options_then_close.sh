#!/usr/bin/env bash
# Each item of the window's "Options" menu, then the title bar's close button, as a user meets them
# under openbox, each from a fresh home with the terms accepted:
#  - "Audio/MIDI Settings...": the dialog shows, Escape closes it;
#  - "Save current state...": the state is saved to a file typed into the chooser;
#  - "Load a saved state...": that file is loaded again;
#  - "Reset to default state": the plug-in is made anew and its start-up loads its patch; "Default"
#    chosen from its patch list is saved at once, as the first plug-in's choices are.
# After each, the window is moved to a place of its own and closed by its close button: the
# Standalone ends by itself with exit status 0, its log holds no "Crash:", and its settings keep
# the plug-in's state (a rack that reads back) and the window's place. Screenshots of each step
# are kept in the screenshot folder. Skipped (exit 77) without Xvfb, openbox or xdotool.
set -euo pipefail
version="$5"
windowManager=openbox

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# The "Options" menu (its button at (37, 14) of the window): items 20 high and separators 10, from
# 14 down: "Audio/MIDI Settings..." centred at 24, "Save current state..." at 54, "Load a saved
# state..." at 74, "Reset to default state" at 104; its items' text starts right of 37 + 74.
menuX=37 menuY=14 itemX=$((37 + 74))
stateFile="$home/options.state"

# openMenuItem Y: the menu opened (its window, which JUCE names "menu", shown) and the item at Y
# chosen; a click lost on a busy machine is made again.
openMenuItem() {
    local shown=""
    for _ in 1 2 3; do
        xdotool mousemove $((x + menuX)) $((y + menuY)) click 1
        for _ in $(seq 30); do
            xdotool search --onlyvisible --name "^menu\$" >/dev/null 2>&1 && { shown=yes; break 2; }
            sleep 0.1
        done
    done
    [ -n "$shown" ] || { echo "the Options menu did not open"; exit 1; }
    sleep 0.3
    xdotool mousemove $((x + itemX)) $((y + $1)) click 1
    for _ in 1 2; do
        for _ in $(seq 20); do
            xdotool search --onlyvisible --name "^menu\$" >/dev/null 2>&1 || return 0
            sleep 0.1
        done
        xdotool mousemove $((x + itemX)) $((y + $1)) click 1
    done
}

# chooseFile TITLE PATH: in the chooser titled TITLE, PATH typed into its file box, then its
# "Save" or "Open" button; waits until the chooser has gone.
chooseFile() {
    # A loaded machine may take a while to show it.
    awaitChooser "^$1\$" || awaitChooser "^$1\$" || awaitChooser "^$1\$" || { echo "no chooser \"$1\""; exit 1; }
    "$windowCheck" digest "$chooser" "$screenshots/standalone-options-$2.png" 0 0 10 10 >/dev/null
    awaitActive "^$1\$"
    clickChooserFileBox
    xdotool key ctrl+a
    xdotool type --delay 20 "$3"
    sleep 0.3
    clickChooserOpen
    awaitWindowGone "^$1\$" || { echo "the chooser \"$1\" stayed open"; exit 1; }
}

# closeAndCheck NAME: the window moved to (placeX, placeY), then closed by its close button; the
# Standalone must end by itself, with exit status 0 and no crash in its log, and its settings
# must keep the plug-in's state and the window's place.
placeX=140 placeY=60
closeAndCheck() {
    local name="$1" width status savedX savedY
    xdotool windowmove "$window" "$placeX" "$placeY"
    sleep 0.5
    read -r x y width _ < <(geometry)
    "$windowCheck" digest "$window" "$screenshots/standalone-options-$name-before-close.png" 0 0 10 10 >/dev/null
    xdotool mousemove "$((x + width - 20))" "$((y + 17))" click 1
    for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then
        "$windowCheck" digest "$window" "$screenshots/standalone-options-$name-still-open.png" 0 0 10 10 >/dev/null || true
        fault "$name: the Standalone still runs 15 s after its close button"
        stopStandalone
        return 0
    fi
    status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fault "$name: the Standalone ended with status $status, not 0"
    if tr -d '\r' <"$log" | grep -q "^Crash:"; then
        fault "$name: the log holds a crash:"
        tr -d '\r' <"$log" | sed -n '/^Crash:/,$p' | head -n 12
    fi
    python3 "$sessionFolder/read_saved_state.py" "$standaloneSettings" >"$home/saved.txt" 2>&1 ||
        fault "$name: no state saved: $(head -c 300 "$home/saved.txt"); the settings hold: $(grep -o 'name="[^"]*"' "$standaloneSettings" 2>/dev/null | tr '\n' ' ')"
    savedX="$(sed -n 's/.*name="windowX" val="\([-0-9]*\)".*/\1/p' "$standaloneSettings" 2>/dev/null)"
    savedY="$(sed -n 's/.*name="windowY" val="\([-0-9]*\)".*/\1/p' "$standaloneSettings" 2>/dev/null)"
    # The frame openbox draws may lie around the place the window keeps: a few pixels either way.
    if [ -z "$savedX" ] || [ -z "$savedY" ] || [ $((savedX - x)) -gt 8 ] || [ $((x - savedX)) -gt 8 ] ||
        [ $((savedY - y)) -gt 40 ] || [ $((y - savedY)) -gt 40 ]; then
        fault "$name: the window's place at ($x, $y) was saved as (${savedX:-none}, ${savedY:-none})"
    fi
    echo "$name: closed with status $status; saved: $(grep -o 'name="[^"]*"' "$standaloneSettings" 2>/dev/null | tr '\n' ' ')"
}

# startFresh: a fresh home (the terms accepted), the Standalone started until its start-up has
# loaded its patch.
startFresh() {
    rm -rf "$settingsFolder" "$stateFile"
    writeSettings
    startStandalone
    awaitEditor
    awaitStartUpPatch ""
}

# "Audio/MIDI Settings...": its dialog shows and Escape closes it.
startFresh
openMenuItem 24
settingsDialog=""
for _ in 1 2 3; do
    settingsDialog="$(awaitWindowNamed '^Audio/MIDI Settings$')"
    [ -z "$settingsDialog" ] || break
done
[ -n "$settingsDialog" ] || { echo "no \"Audio/MIDI Settings\" dialog"; exit 1; }
sleep 0.5
"$windowCheck" digest "$settingsDialog" "$screenshots/standalone-options-audio-settings.png" 0 0 10 10 >/dev/null
awaitActive '^Audio/MIDI Settings$'
xdotool key Escape
awaitWindowGone '^Audio/MIDI Settings$' || { echo "Escape left \"Audio/MIDI Settings\" open"; exit 1; }
sleep 0.5
closeAndCheck audio-settings

# "Save current state...": the state is written to the file typed.
startFresh
openMenuItem 54
chooseFile "Save current state" save-chooser "$stateFile"
await test -s "$stateFile" || { echo "\"Save current state...\" wrote no file"; exit 1; }
cp "$stateFile" "$home/kept.state"
closeAndCheck save-state

# "Load a saved state...": the file saved before is loaded.
startFresh
cp "$home/kept.state" "$stateFile"
openMenuItem 74
chooseFile "Load a saved state" load-chooser "$stateFile"
sleep 1
closeAndCheck load-state

# "Reset to default state": the plug-in is made anew; its start-up loads its patch again. Then
# "Default" from the patch list (its face at (34, 46) of the editor, 209 x 36): the new plug-in's
# choice is saved in the settings at once.
startFresh
logBytesAtStart="$(stat -c %s "$log")"
openMenuItem 104
awaitStartUpPatch ""
awaitEditor
"$windowCheck" digest "$window" "$screenshots/standalone-options-reset.png" 0 0 10 10 >/dev/null
defaultSaved() {
    python3 "$sessionFolder/read_saved_state.py" "$standaloneSettings" 2>/dev/null | grep -q 'name="Default"'
}
# A choice a busy machine lost (nothing loaded) is made again.
for attempt in 1 2 3; do
    clickAt $((34 + 209 / 2)) $((46 + 36 / 2))
    xdotool type --delay 60 "Default"
    sleep 0.3
    xdotool key Return
    await defaultSaved && break
    tr -d '\r' <"$log" | grep -qx "Load Patch: Default" && break
    echo "note: choice $attempt of \"Default\" loaded nothing; choosing again"
done
defaultSaved || fault "reset: \"Default\" chosen in the new plug-in was not saved"
"$windowCheck" digest "$window" "$screenshots/standalone-options-reset-default.png" 0 0 10 10 >/dev/null
closeAndCheck reset

[ "$faults" -eq 0 ] || exit 1
echo "after each item of the Options menu the close button ends the Standalone with status 0, its state and" \
    "window place saved"
