<<<<<<< HEAD
# shellcheck shell=bash disable=SC2154  # $standalone and $title come from the sourcing script
# Sourced by the Standalone's end-to-end scripts, after they set standalone (the program) and title
# (its window's name): a fresh home for the Standalone's settings ($home), a display of its own
# where Xvfb is at hand (else the test display; exit 77 without either), startStandalone and
# stopStandalone, awaitWindow (sets window), geometry (x, y, width and height of the window), and a
# trap that stops the Standalone and the display and removes the home on exit.

# The Standalone keeps its settings in a home of its own.
home="$(mktemp -d)"

# A display of its own where Xvfb is at hand, so windows of tests running beside it cannot get in
# the way; otherwise the test display.
=======
# Sourced by the Standalone checks: a display and a home of the check's own, the Standalone started
# and stopped in them, its window found and measured, clicks at editor coordinates, and the first
# start's acceptance of the terms. The sourcing script sets standalone, title, editorWidth and
# editorHeight first and runs under "set -euo pipefail"; everything is cleaned up when it exits.
# Without an X display (none given, no Xvfb) the check is skipped (exit 77).

command -v xdotool >/dev/null 2>&1 || { echo "needs xdotool: skipped"; exit 77; }

home="$(mktemp -d)"
>>>>>>> ed-3
xvfbPid=""
if command -v Xvfb >/dev/null 2>&1; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
    xvfbPid=$!
    for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.05; done
    [ -s "$home/display" ] || { echo "Xvfb did not start"; kill "$xvfbPid" 2>/dev/null || true; exit 1; }
    export DISPLAY=":$(head -n 1 "$home/display")"
fi
[ -n "${DISPLAY:-}" ] || { echo "needs an X display (DISPLAY is unset, no Xvfb): skipped"; rm -rf "$home"; exit 77; }
<<<<<<< HEAD
=======

>>>>>>> ed-3
pid=""
startStandalone() {
    HOME="$home" XDG_CONFIG_HOME="$home/.config" "$standalone" >"$home/standalone.log" 2>&1 &
    pid=$!
}

stopStandalone() {
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}

<<<<<<< HEAD
stop() {
=======
endSession() {
>>>>>>> ed-3
    stopStandalone
    [ -z "$xvfbPid" ] || { kill "$xvfbPid" 2>/dev/null || true; wait "$xvfbPid" 2>/dev/null || true; }
    rm -rf "$home"
}
<<<<<<< HEAD
trap stop EXIT

window=""
=======
trap endSession EXIT

# The window titled $title: its id and place on the screen, and where the editor sits in it (at
# the bottom, centred between the frame's sides).
window=""
x=0 y=0 border=0 top=0
>>>>>>> ed-3
awaitWindow() {
    window=""
    for _ in $(seq 150); do
        window="$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || { echo "the Standalone exited:"; cat "$home/standalone.log"; exit 1; }
        sleep 0.1
    done
    [ -n "$window" ] || { echo "no window titled $title appeared"; exit 1; }
    sleep 0.5
<<<<<<< HEAD
}

geometry() {
    xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                  /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}

# The editor inside the window's frame, for scripts that set $editorWidth and $editorHeight:
# awaitEditor waits for the window, then sets its place on the screen ($x, $y) and the editor's
# offset in it ($border, $editorOffsetY); windowX/windowY give a point of the editor in the window's
# coordinates (the window check's), screenX/screenY on the screen (xdotool's); clickAt clicks one.
x=0 y=0 border=0 editorOffsetY=0
awaitEditor() {
    awaitWindow
    local width height
    read -r x y width height < <(geometry)
    # The editor sits at the bottom of the window, centred between the frame's sides.
    border=$(((width - editorWidth) / 2))
    editorOffsetY=$((height - border - editorHeight))
}

windowX() { echo $((border + $1)); }
windowY() { echo $((editorOffsetY + $1)); }
screenX() { echo $((x + border + $1)); }
screenY() { echo $((y + editorOffsetY + $1)); }
clickAt() { xdotool mousemove "$(screenX "$1")" "$(screenY "$2")" click 1; sleep 0.5; }
=======
    local width height
    read -r x y width height < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF }
        /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
    border=$(((width - editorWidth) / 2))
    top=$((height - border - editorHeight))
}

# A point of the editor, in the window's coordinates (the checks') and on the screen (xdotool's).
windowX() { echo $((border + $1)); }
windowY() { echo $((top + $1)); }
screenX() { echo $((x + border + $1)); }
screenY() { echo $((y + top + $1)); }
clickAt() { xdotool mousemove "$(screenX "$1")" "$(screenY "$2")" click 1; sleep 0.5; }

# A first start in the fresh home: "I Accept the Terms" clicked and the acceptance saved in the
# settings file (pluginSettings), where the preset patches have been written.
pluginSettings=""
acceptTermsOnFirstStart() {
    startStandalone
    awaitWindow
    clickAt 500 594
    pluginSettings="$home/.config/Pelvanore/$title.settings"
    for _ in $(seq 50); do grep -q 'name="eula-plugin"' "$pluginSettings" 2>/dev/null && break; sleep 0.1; done
    grep -q 'name="eula-plugin"' "$pluginSettings" || { echo "the terms were not accepted"; exit 1; }
    stopStandalone
}
>>>>>>> ed-3

# A first start in the fresh home: "I Accept the Terms" clicked and the acceptance saved in the
# settings file (pluginSettings), where the preset patches have been written.
pluginSettings=""
acceptTermsOnFirstStart() {
    startStandalone
    awaitEditor
    clickAt 500 594
    pluginSettings="$home/.config/Pelvanore/$title.settings"
    for _ in $(seq 50); do grep -q 'name="eula-plugin"' "$pluginSettings" 2>/dev/null && break; sleep 0.1; done
    grep -q 'name="eula-plugin"' "$pluginSettings" || { echo "the terms were not accepted"; exit 1; }
    stopStandalone
}
