#!/usr/bin/env bash
# Starts the Standalone on the test display and checks its window: it shows the 1000 x 667 editor
# inside the wrapper's frame, and dragging the frame's corner resizes the editor with its aspect
# ratio held at 1.5. A screenshot of the window before and after the drag (kept in the screenshot
# folder) must show the editor styled from the resource archive: the window colour as its ground
# and its title in the archive's "bebas" face. The wrapper's own widgets stay usable beside the
# program's look and feel: "Options" and "Settings..." are readable, a click on "Options" opens
# the wrapper's menu in the program's look with its items and separators at the look's fixed
# heights, a click on "Settings..." opens the settings dialog in JUCE's standard look, and Escape
# closes both. Skipped (exit 77) without a display.
set -euo pipefail
standalone="$1"
title="$2"
screenshotTool="$3"
screenshots="$4"
windowCheck="$5"
editorWidth=1000
editorHeight=667
notificationHeight=30        # the wrapper's muted-input bar above the editor
standardDialogGround=323e44  # JUCE's standard (dark) look: window ground

[ -x "$standalone" ] || { echo "no Standalone at $standalone"; exit 1; }
[ -x "$screenshotTool" ] || { echo "no screenshot tool at $screenshotTool"; exit 1; }
[ -x "$windowCheck" ] || { echo "no window check at $windowCheck"; exit 1; }

# The Standalone keeps its settings in a home of its own.
home="$(mktemp -d)"

# A display of its own where Xvfb is at hand, so windows of tests running beside it cannot get in
# the way; otherwise the test display.
xvfbPid=""
if command -v Xvfb >/dev/null 2>&1; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
    xvfbPid=$!
    for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.05; done
    [ -s "$home/display" ] || { echo "Xvfb did not start"; kill "$xvfbPid" 2>/dev/null || true; exit 1; }
    export DISPLAY=":$(head -n 1 "$home/display")"
fi
[ -n "${DISPLAY:-}" ] || { echo "needs an X display (DISPLAY is unset, no Xvfb): skipped"; rm -rf "$home"; exit 77; }
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$standalone" >"$home/standalone.log" 2>&1 &
pid=$!

stop() {
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -z "$xvfbPid" ] || { kill "$xvfbPid" 2>/dev/null || true; wait "$xvfbPid" 2>/dev/null || true; }
    rm -rf "$home"
}
trap stop EXIT

window=""
for _ in $(seq 150); do
    window="$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "the Standalone exited:"; cat "$home/standalone.log"; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "no window titled $title appeared"; exit 1; }
sleep 0.5

geometry() {
    xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                  /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}

read -r x y width height < <(geometry)
echo "window $window opened at ${width}x${height}+${x}+${y}"

# The wrapper adds a frame, a title bar and a notification bar around the editor.
frameWidth=$((width - editorWidth))
frameHeight=$((height - editorHeight))
if [ "$frameWidth" -lt 0 ] || [ "$frameWidth" -gt 40 ] || [ "$frameHeight" -lt 0 ] || [ "$frameHeight" -gt 120 ]; then
    echo "a ${width}x${height} window does not hold a ${editorWidth}x${editorHeight} editor in a plausible frame"
    exit 1
fi

# A window just mapped or resized may not have painted yet: a few tries, a moment apart.
checkScreenshot() {
    local output
    for _ in 1 2 3 4 5; do
        if output="$("$screenshotTool" "$window" "$@" 2>&1)"; then
            echo "$output"
            return 0
        fi
        sleep 0.5
    done
    echo "$output"
    return 1
}

checkScreenshot "$screenshots/standalone-editor.png" "$editorWidth" "$editorHeight" ||
    { echo "the editor does not show the program's style"; exit 1; }

# The first visible window whose name matches, or nothing after a few seconds.
waitForWindow() {
    local found=""
    for _ in $(seq 50); do
        found="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
        [ -n "$found" ] && break
        sleep 0.1
    done
    echo "$found"
}

waitUntilGone() {
    for _ in $(seq 50); do
        [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null || true)" ] && return 0
        sleep 0.1
    done
    return 1
}

# The wrapper's buttons, where JUCE's Standalone window puts them: "Options" at (8, 6) in the
# title bar, 60 x 18; "Settings..." 70 x 20 at the right of the muted-input bar, 5 pixels in.
border=$(( (width - editorWidth) / 2 ))
notificationTop=$(( height - border - editorHeight - notificationHeight ))
settingsX=$(( border + editorWidth - 5 - 70 ))
settingsY=$(( notificationTop + 5 ))
"$windowCheck" readable "$window" "$screenshots/standalone-options-button.png" 8 6 60 18 ||
    { echo "the Options button cannot be read"; exit 1; }
"$windowCheck" readable "$window" "$screenshots/standalone-settings-button.png" "$settingsX" "$settingsY" 70 20 ||
    { echo "the Settings... button cannot be read"; exit 1; }

xdotool mousemove "$((x + 38))" "$((y + 15))" click 1
menu="$(waitForWindow '^menu$')"
[ -n "$menu" ] || { echo "a click on Options opened no menu"; exit 1; }
sleep 0.3
# Audio/MIDI Settings..., a separator, Save and Load, a separator, Reset.
"$windowCheck" menu "$menu" "$screenshots/standalone-options-menu.png" i-ii-i ||
    { echo "the Options menu is not drawn in the program's look"; exit 1; }
xdotool key Escape
waitUntilGone '^menu$' || { echo "Escape did not close the Options menu"; exit 1; }

xdotool mousemove "$((x + settingsX + 35))" "$((y + settingsY + 10))" click 1
dialog="$(waitForWindow '^Audio/MIDI Settings$')"
[ -n "$dialog" ] || { echo "a click on Settings... opened no dialog"; exit 1; }
sleep 0.5
"$windowCheck" ground "$dialog" "$screenshots/standalone-settings-dialog.png" "$standardDialogGround" ||
    { echo "the settings dialog is not drawn in JUCE's standard look"; exit 1; }
xdotool key Escape
waitUntilGone '^Audio/MIDI Settings$' || { echo "Escape did not close the settings dialog"; exit 1; }
xdotool mousemove 0 0
sleep 0.3

# Drag the frame's bottom-right corner 100 pixels to the right, staying on the screen.
cornerX=$((x + width - 2))
cornerY=$((y + height - 2))
xdotool mousemove "$cornerX" "$cornerY"
sleep 0.2
xdotool mousedown 1
for step in 1 2 3 4 5; do
    sleep 0.1
    xdotool mousemove "$((cornerX + 20 * step))" "$cornerY"
done
sleep 0.1
xdotool mouseup 1
sleep 0.5

read -r _ _ newWidth newHeight < <(geometry)
newEditorWidth=$((newWidth - frameWidth))
newEditorHeight=$((newHeight - frameHeight))
echo "window resized to ${newWidth}x${newHeight}: editor ${newEditorWidth}x${newEditorHeight}"

[ "$newEditorWidth" -gt "$editorWidth" ] || { echo "the editor did not grow"; exit 1; }

# width = 1.5 x height, give or take the rounding of one pixel
difference=$((2 * newEditorWidth - 3 * newEditorHeight))
if [ "${difference#-}" -gt 3 ]; then
    echo "the editor's aspect ratio is not 1.5"
    exit 1
fi

checkScreenshot "$screenshots/standalone-editor-resized.png" "$newEditorWidth" "$newEditorHeight" ||
    { echo "the resized editor does not show the program's style"; exit 1; }

echo "the Standalone shows the styled editor and holds its aspect ratio at 1.5"
