#!/usr/bin/env bash
# Starts the Standalone on the control panel (terms accepted) and uses the "Patch" section as a user
# does: "New" opens the "Edit Patch" dialog proposing "My Patch 1", and Return creates that patch,
# whose file appears, whose load the log records ("Load Patch: My Patch 1") and whose name the
# patch list then shows; "Share" opens the share dialog with the code selected, Ctrl+C puts the
# "[Corvella:" ... "]" code on the clipboard and Escape closes the dialog; closed with the window's
# close button and started again, the Standalone restores the rack from its saved state, which names
# the patch, and the patch list shows "My Patch 1" again. There "Default" is chosen from the patch
# list (its search, "Default" and Return): the settings file names it at once, and a Standalone
# killed (SIGKILL) 5 s later starts again with "Default", whose name its state then holds, not with
# the patch of its last clean exit. Screenshots of each step are kept in the screenshot folder.
# Skipped (exit 77) without a display or without xclip.
set -euo pipefail
version="$5"

command -v xclip >/dev/null 2>&1 || { echo "needs xclip: skipped"; exit 77; }

# shellcheck source=standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# Editor points at u = 26: the page starts 4 px down and the "Patch" section at (4, 36) in it: its
# list (30, 6, 209, 36), "New" and "Share" (53 x 26 at y 48, x 30 and 189). The edit dialog is
# 500 x 260 at (250, 203), its content 52 below the box's top: the name field at (350, 320), the
# reason line under it (250, 351, 500, 26).
listX=34 listY=46 listWidth=209 listHeight=36
newX=60 newY=101
shareX=219 shareY=101

listDigest() {
    "$windowCheck" digest "$window" "$screenshots/$1" "$(windowX "$listX")" "$(windowY "$listY")" "$listWidth" "$listHeight"
}

writeSettings
startStandalone
awaitEditor
focusWindow
xdotool mousemove "$(screenX 500)" "$(screenY 400)"
sleep 0.3
before="$(listDigest standalone-patch-list-before.png)"

# "New", then Return in the name field.
clickAt "$newX" "$newY"
"$windowCheck" readable "$window" "$screenshots/standalone-patch-edit.png" \
    "$(windowX 352)" "$(windowY 322)" 296 27 || { echo "the edit dialog shows no proposed name"; exit 1; }
reasonDigest() { "$windowCheck" digest "$window" "$screenshots/$1" "$(windowX 250)" "$(windowY 351)" 500 26; }
noReason="$(reasonDigest standalone-patch-edit.png)"

# A name that cannot be used: the reason shows, and Return writes nothing.
xdotool key ctrl+a
xdotool type --delay 20 "../evil"
reasonShown() { [ "$(reasonDigest standalone-patch-edit-refused.png)" != "$noReason" ]; }
await reasonShown || { echo "no reason under the refused name"; exit 1; }
refused="$(reasonDigest standalone-patch-edit-refused.png)"
xdotool key Return
sleep 0.5
! find "$home" -name "evil*" | grep -q . || { echo "a refused name wrote a file"; exit 1; }
[ "$(reasonDigest standalone-patch-edit-refused-return.png)" = "$refused" ] ||
    { echo "Return on a refused name changed the dialog"; exit 1; }

xdotool key ctrl+a
xdotool type --delay 20 "My Patch 1"
reasonGone() { [ "$(reasonDigest standalone-patch-edit-again.png)" = "$noReason" ]; }
await reasonGone || { echo "the reason stayed for a usable name"; exit 1; }
xdotool key Return

patchFile() { find "$home" -name "My Patch 1.opatch" | grep -q .; }
await patchFile || { echo "no file My Patch 1.opatch"; find "$home" -name "*.opatch"; exit 1; }
loadLogged() { grep -rqs "Load Patch: My Patch 1" "$home/.config"; }
await loadLogged || { echo "the log has no Load Patch: My Patch 1"; exit 1; }

listChanged() { [ "$(listDigest standalone-patch-list-after.png)" != "$before" ]; }
await listChanged || { echo "the patch list did not change to the new patch"; exit 1; }
"$windowCheck" readable "$window" "$screenshots/standalone-patch-list-after.png" \
    "$(windowX "$listX")" "$(windowY "$listY")" "$listWidth" "$listHeight" || { echo "the patch list is unreadable"; exit 1; }

# "Share", then Ctrl+C in the selected code.
clickAt "$shareX" "$shareY"
"$windowCheck" readable "$window" "$screenshots/standalone-patch-share.png" \
    "$(windowX 240)" "$(windowY 190)" 520 280 || { echo "the share dialog shows nothing"; exit 1; }
xdotool key ctrl+c
clipboardHoldsCode() { xclip -selection clipboard -o 2>/dev/null | grep -q '^\[Corvella:.*\]$'; }
await clipboardHoldsCode || { echo "the clipboard holds no share code: $(xclip -selection clipboard -o 2>&1 | head -c 200)"; exit 1; }

copied=$(xclip -selection clipboard -o | wc -c)

# Escape closes the share dialog: its light ground (at the editor's 250, 450, left of the code) gives
# way to the dark control panel.
shareGround() { "$windowCheck" colour "$window" "$screenshots/$1" "$(windowX 250)" "$(windowY 450)" c8c8c8 8 >/dev/null; }
shareGround standalone-patch-share-ground.png || { echo "no share dialog ground where it was looked for"; exit 1; }
xdotool key Escape
shareClosed() { ! shareGround standalone-patch-share-escape.png; }
await shareClosed || { echo "Escape did not close the share dialog"; exit 1; }

# Closed with the window's close button and started again: the rack comes back from the saved
# state, which names its patch, and the patch list shows "My Patch 1" as before.
savedState="$(closeAndReadSavedState)"
grep -q 'name="My Patch 1"' <<<"$savedState" || { echo "the saved state names no patch: ${savedState:0:300}"; exit 1; }
startStandalone
awaitEditor
xdotool mousemove "$(screenX 500)" "$(screenY 400)"
restoredName() {
    "$windowCheck" matches "$window" "$screenshots/standalone-patch-list-restarted.png" \
        "$screenshots/standalone-patch-list-after.png" "$(windowX "$listX")" "$(windowY "$listY")" "$listWidth" \
        "$listHeight" 8 >/dev/null
}
await restoredName || { echo "after the restart the patch list does not show My Patch 1"; exit 1; }

# "Default" from the patch list, then the Standalone killed: the next start plays it.
clickAt $((listX + listWidth / 2)) $((listY + listHeight / 2))
xdotool type --delay 60 "Default"
sleep 0.3
xdotool key Return
chosenLoaded() { tr -d '\r' <"$log" | grep -cx "Load Patch: Default" >/dev/null; }
await chosenLoaded || { echo "choosing Default loaded nothing"; exit 1; }
grep -q 'name="patch" val="Default"' "$pluginSettings" ||
    { echo "the settings file does not name Default at once:"; grep 'name="patch"' "$pluginSettings"; exit 1; }
sleep 5
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""
: >"$log"
startStandalone
awaitEditor
startedUp() { grep -qa "^<<" "$log"; }
await startedUp || { echo "the start after the kill did not finish its start-up"; exit 1; }
xdotool mousemove 0 0
"$windowCheck" readable "$window" "$screenshots/standalone-patch-list-after-kill.png" \
    "$(windowX "$listX")" "$(windowY "$listY")" "$listWidth" "$listHeight" >/dev/null || true
savedState="$(closeAndReadSavedState)"
grep -q 'name="Default"' <<<"$savedState" ||
    { echo "after the kill the Standalone did not start with Default: ${savedState:0:300}"; exit 1; }

echo "ok: New created and loaded My Patch 1, Share copied $copied characters, a restart shows My Patch 1 again, and Default chosen before a kill starts next"
