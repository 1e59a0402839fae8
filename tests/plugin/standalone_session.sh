# shellcheck shell=bash disable=SC2154  # windowManager and the like come from the sourcing script
# Sourced by the Standalone's end-to-end scripts, whose first four arguments are the ones
# pelvanore_add_standalone_check (CMakeLists.txt) hands every such check: the Standalone
# ($standalone), the product's name, which is its window's ($title), the screenshot folder
# ($screenshots) and the window check ($windowCheck). It gives them a fresh home for the
# Standalone's settings ($home, $settingsFolder, its log $log), the editor's size (editorWidth,
# editorHeight), a display of its own where Xvfb is at hand (else the test display; exit 77
# without either), under openbox for scripts that set windowManager=openbox (below), and a trap
# that stops the Standalone and the display and removes the home on exit. Then:
#  - the Standalone: startStandalone and stopStandalone, closeWindow (its title bar's close
#    button, which saves the state), awaitWindow (sets window), geometry (x, y, width and height
#    of a window), focusWindow, awaitEditor and the editor's points (below);
#  - waiting: await (a command), awaitWindowNamed and awaitWindowGone (a window by its name),
#    closeWithEscape and pressInWindow (a key that reaches its window), a file chooser
#    (awaitChooser and its clicks), messageBoxShown and closeMessageBox, fault (a fault told, the
#    check going on);
#  - the rack row's geometry (unit, gap, panelTop, panelHeight, closedWidth, the header samples
#    and rackPanelX, the left edge of a panel of the row);
#  - settings and patches: acceptTermsOnFirstStart, nextStartLoads (the patch the next start
#    loads), presetPatchFolder, usePatch (a patch of the test's own loaded at the next start),
#    awaitStartUpPatch (the start-up loaded it), writeSettings (the plug-in's settings file with
#    the terms accepted), closeAndReadSavedState (the title bar's close button, then the saved
#    rack state as text);
#  - locateEditor and clickEditor (points of the editor, for scripts that keep the editor's place
#    in editorLeft and editorTop), shaded;
#  - startLoopbackServer and stopLoopbackServer (the tests' download server, for scripts that set
#    loopbackServer).

standalone="$1"
title="$2"
screenshots="$3"
windowCheck="$4"

# What every check needs: the Standalone, the window check and xdotool (without xdotool the check
# is skipped).
[ -x "$standalone" ] || { echo "no Standalone at $standalone"; exit 1; }
[ -x "$windowCheck" ] || { echo "no window check at $windowCheck"; exit 1; }
command -v xdotool >/dev/null 2>&1 || { echo "needs xdotool: skipped"; exit 77; }

# The folder of this file and of its helper read_saved_state.py.
sessionFolder="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=own_servers.sh
source "$sessionFolder/own_servers.sh"

# The editor's size, at which the checks give its points.
editorWidth=1000
editorHeight=667

# The Standalone keeps its settings in a home of its own: the plug-in's settings folder, with the
# Standalone's log ($log) in it.
home="$(mktemp -d)"
settingsFolder="$home/.config/Pelvanore"
log="$settingsFolder/$title Log Standalone.txt"

# A display of its own where Xvfb is at hand, so windows of tests running beside it cannot get in
# the way; otherwise the test display.
if command -v Xvfb >/dev/null 2>&1; then
    startXServer "$home"
fi
[ -n "${DISPLAY:-}" ] || { echo "needs an X display (DISPLAY is unset, no Xvfb): skipped"; rm -rf "$home"; exit 77; }

# A script that sets windowManager=openbox before it sources this file gets openbox on that display
# (its frames, its placement and its focus), as a desktop runs the Standalone, with the settings of
# the file openboxConfig names when it sets one; without Xvfb or openbox it is skipped.
if [ "${windowManager:-}" = openbox ]; then
    if [ -z "$xvfbPid" ] || ! command -v openbox >/dev/null 2>&1; then
        echo "needs Xvfb and openbox: skipped"
        rm -rf "$home"
        exit 77
    fi
    startWindowManager "$home" "${openboxConfig:-}"
fi
pid=""
# The update check talks to the loopback server a script names, else to a closed loopback port
# (it fails at once): never to the maker's host. The log's length before the start is kept for
# awaitStartUpPatch.
logBytesAtStart=0
startStandalone() {
    logBytesAtStart="$(stat -c %s "$log" 2>/dev/null || echo 0)"
    HOME="$home" XDG_CONFIG_HOME="$home/.config" PELVANORE_UPDATE_SERVER="${PELVANORE_UPDATE_SERVER:-http://127.0.0.1:9/}" \
        "$standalone" >"$home/standalone.log" 2>&1 &
    pid=$!
}

# Waits (up to 60 s) until this start's start-up has loaded its patch: its log says "Load Patch: $1"
# (any patch without $1) and the load's marker has gone from the settings folder. A start stopped
# during that load makes the next start use the empty patch, as a crash there would, so a start is
# only stopped after it. awaitStartUpPatch then waits a second, in which the rack follows the
# restored patch on the next ticks.
awaitStartUpLoadEnded() {
    local pattern=(-c "^Load Patch: ")
    [ -z "${1:-}" ] || pattern=(-cxF "Load Patch: $1")
    for _ in $(seq 600); do
        if tail -c +"$((logBytesAtStart + 1))" "$log" 2>/dev/null | tr -d '\r' | grep "${pattern[@]}" >/dev/null &&
            ! compgen -G "$settingsFolder/$title.*.patch-loading*" >/dev/null; then
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || { echo "the Standalone exited:"; cat "$home/standalone.log"; exit 1; }
        sleep 0.1
    done
    echo "the start-up did not load the patch ${1:-}:"
    tail -c +"$((logBytesAtStart + 1))" "$log" 2>/dev/null | tail -n 20
    exit 1
}

awaitStartUpPatch() {
    awaitStartUpLoadEnded "$1"
    sleep 1
}

stopStandalone() {
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}

# Clicks the close button at the right end of the window's own title bar (20 from the right, 17
# down), on which JUCE's Standalone saves its state, and waits until the Standalone has ended.
closeWindow() {
    local windowWidth
    read -r _ _ windowWidth _ < <(geometry)
    xdotool mousemove "$((x + windowWidth - 20))" "$((y + 17))" click 1
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { echo "the Standalone did not close"; exit 1; }
    pid=""
}

stop() {
    stopStandalone
    [ -z "$windowManagerPid" ] || { kill "$windowManagerPid" 2>/dev/null || true; wait "$windowManagerPid" 2>/dev/null || true; }
    [ -z "$xvfbPid" ] || { kill "$xvfbPid" 2>/dev/null || true; wait "$xvfbPid" 2>/dev/null || true; }
    rm -rf "$home"
}
trap stop EXIT

window=""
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
}

# geometry [WINDOW]: x, y, width and height of the Standalone's window, or of the window given.
geometry() {
    xwininfo -id "${1:-$window}" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                        /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}

# focusWindow: the Standalone's window gets the keyboard focus (as a click on it would give it).
focusWindow() {
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowactivate "$window" 2>/dev/null || true
}

# await COMMAND...: waits (up to 10 s) until the command succeeds; fails when it never does.
await() {
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
    return 1
}

# awaitWindowNamed PATTERN: prints the first visible window whose name matches PATTERN (xdotool's
# regular expression), once one shows (within 5 s); prints nothing when none does.
awaitWindowNamed() {
    local found=""
    for _ in $(seq 50); do
        found="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
        [ -n "$found" ] && break
        sleep 0.1
    done
    echo "$found"
}

# awaitActive PATTERN: waits (up to 5 s) until the window manager has made the visible window whose
# name matches PATTERN the active one, so that a key sent next reaches it; a loaded machine may
# show a window well before it takes the keyboard.
awaitActive() {
    local found active
    for _ in $(seq 50); do
        found="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
        active="$(xdotool getactivewindow 2>/dev/null || true)"
        [ -n "$found" ] && [ "$found" = "$active" ] && return 0
        sleep 0.1
    done
    return 0
}

# awaitWindowGone PATTERN: waits (up to 10 s: a busy machine may take seconds to handle a key)
# until no visible window's name matches PATTERN; fails when one still does.
awaitWindowGone() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# closeWithEscape PATTERN: presses Escape once the visible window whose name matches PATTERN is
# active, and waits until it has gone. A window the window manager showed active before the
# program took the keyboard (a loaded machine) may lose that key, as a user's press would be: the
# window is then activated and Escape pressed once more, with a note. Fails when it stays.
closeWithEscape() {
    awaitActive "$1"
    xdotool key Escape
    awaitWindowGone "$1" && return 0
    echo "note: \"$1\" stayed open after Escape; activating it and pressing Escape again"
    xdotool search --onlyvisible --name "$1" windowactivate --sync 2>/dev/null || true
    sleep 0.3
    xdotool key Escape
    awaitWindowGone "$1"
}

# pressInWindow KEY CONDITION...: presses KEY once the Standalone's window is active, and waits
# (await) until CONDITION holds. A key pressed before the window manager gave the window the
# keyboard back (a loaded machine, a chooser just closed) reaches no window, as a user's press
# would not: the window is then activated and KEY pressed once more, with a note. Fails when
# CONDITION still does not hold.
pressInWindow() {
    local key="$1"
    shift
    awaitActive "^${title}\$"
    xdotool key "$key"
    await "$@" && return 0
    echo "note: $key changed nothing; activating the Standalone's window and pressing $key again"
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    sleep 0.3
    xdotool key "$key"
    await "$@"
}

# A file chooser of JUCE's, in a window of its own at its own size: awaitChooser PATTERN waits for
# the window (awaitWindowNamed) and sets chooser, its place (chooserX, chooserY) and its size
# (chooserWidth, chooserHeight), or fails; clickChooserFileBox clicks its file name box (63 above
# its bottom, centred), clickChooserOpen its "Open" button (53 from its right, 25 from its bottom).
chooser="" chooserX=0 chooserY=0 chooserWidth=0 chooserHeight=0
awaitChooser() {
    chooser="$(awaitWindowNamed "$1")"
    [ -n "$chooser" ] || return 1
    read -r chooserX chooserY chooserWidth chooserHeight < <(geometry "$chooser")
}
clickChooserFileBox() {
    xdotool mousemove "$((chooserX + chooserWidth / 2))" "$((chooserY + chooserHeight - 63))" click 1
    sleep 0.3
}
clickChooserOpen() { xdotool mousemove "$((chooserX + chooserWidth - 53))" "$((chooserY + chooserHeight - 25))" click 1; }

# A message box of one line (an "Error" box, say) is centred on the editor: messageBoxShown SHOT
# tells whether its ground (c8c8c8) shows at (200, 310) (the window kept as SHOT in the screenshot
# folder); closeMessageBox clicks its "OK" at (499, 378).
messageBoxShown() { "$windowCheck" colour "$window" "$screenshots/$1" "$(windowX 200)" "$(windowY 310)" c8c8c8 8 >/dev/null; }
closeMessageBox() { clickAt 499 378; }

# For checks that go on after a fault to tell the next: fault TEXT tells one and counts it in
# faults; such a check ends with [ "$faults" -eq 0 ] || exit 1.
faults=0
fault() { echo "$1"; faults=$((faults + 1)); }

# The editor inside the window's frame: awaitEditor waits for the window, then sets its place on the screen ($x, $y) and the editor's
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

# The control panel's rack row at the editor's size (1000 x 667), in editor coordinates: the unit
# u = 667 / 25 rows = 26, the gap s = u/6 = 4; the page starts 4 down and is 663 high; the row is
# the control panel's details area, from 4s below the mixer (at y 237, three rows: 98 high) to the
# page's bottom: y 351 of the page (rackRowTop), 312 high (rackRowHeight). Its panels start u/12 = 2
# further down (panelTop) and are 312 - s - u/12 = 306 high (panelHeight); a closed panel is
# int(1.4 u) = 36 wide (closedWidth), an open one as wide as its editor wants, the editor one pixel
# inside it. headerSample is a closed header's top eighth, where its shading starts;
# openHeaderSample the middle of an open panel's 36-high header band.
unit=26
gap=$((unit / 6))
rackRowTop=351
rackRowHeight=312
panelTop=$((4 + rackRowTop + unit / 12))
panelHeight=$((rackRowHeight - gap - unit / 12))
closedWidth=$((unit * 14 / 10))
headerSample=$((panelTop + panelHeight / 8 - 1))
openHeaderSample=$((panelTop + 17))

# rackPanelX INDEX WIDTH...: the left edge (editor x) of panel INDEX (from 0) of a rack row whose
# visible panels are WIDTH... wide, in order (closedWidth for a closed one). The panels stand gap
# apart and, several being visible, centred: a row of total T (each panel with the gap after it)
# starts at u/12 - T/2 + editorWidth/2.
rackPanelX() {
    local index="$1" total=0 before=0 i=0 width
    shift
    for width in "$@"; do
        [ "$i" -lt "$index" ] && before=$((before + width + gap))
        total=$((total + width + gap))
        i=$((i + 1))
    done
    echo $((unit / 12 - total / 2 + editorWidth / 2 + before))
}

# A first start in the fresh home: "I Accept the Terms" clicked and the acceptance saved in the
# settings file (pluginSettings), where the preset patches have been written. On a loaded machine
# the window may show before the page is painted at its final place, and a click then is lost: the
# click waits (up to 10 s) for the agreement's ground (an empty corner of its field, at the
# editor's 960, 540) and comes again, at the window's place read anew, while 5 s after the last
# click nothing was saved. Once saved, the start-up goes on to load its patch, which ends before
# the Standalone is stopped (awaitStartUpLoadEnded).
pluginSettings=""
acceptTermsOnFirstStart() {
    startStandalone
    pluginSettings="$settingsFolder/$title.settings"
    local attempt
    for attempt in 1 2 3 4; do
        awaitEditor
        for _ in $(seq 40); do
            "$windowCheck" colour "$window" "$home/terms.png" "$(windowX 960)" "$(windowY 540)" f5f5f5 8 >/dev/null && break
            sleep 0.25
        done
        clickAt 500 594
        for _ in $(seq 50); do
            grep -q 'name="eula-plugin"' "$pluginSettings" 2>/dev/null && { awaitStartUpLoadEnded; stopStandalone; return 0; }
            sleep 0.1
        done
        echo "attempt $attempt: the click on \"I Accept the Terms\" saved nothing yet"
    done
    echo "the terms were not accepted"
    exit 1
}

# The Standalone's own settings, beside the plug-in's: the audio set-up and its saved state.
standaloneSettings="$settingsFolder/$title Standalone.settings"

# After acceptTermsOnFirstStart: the settings made to load the patch named $1 at the next start,
# with any further VALUE lines given, each replacing the one of its name the settings hold. The
# state the Standalone saved in its own settings (which a start restores, patch and all, instead of
# the settings' patch) goes: a first start saves it whenever something asks, which on a loaded
# machine may come before the test stops it.
nextStartLoads() {
    local name="$1" values line key
    shift
    values="  <VALUE name=\"patch\" val=\"$name\"/>"
    sed -i '/<VALUE name="patch" /d' "$pluginSettings"
    [ ! -f "$standaloneSettings" ] || sed -i '/<VALUE name="filterState" /d' "$standaloneSettings"
    for line in "$@"; do
        values="$values\n  $line"
        key="$(sed -n 's|.*<VALUE name="\([^"]*\)".*|\1|p' <<<"$line")"
        [ -z "$key" ] || sed -i "/<VALUE name=\"$key\" /d" "$pluginSettings"
    done
    sed -i "s|</PROPERTIES>|$values\n</PROPERTIES>|" "$pluginSettings"
}

# After acceptTermsOnFirstStart: the folder where the first start wrote the preset patches.
presetPatchFolder() { dirname "$(find "$settingsFolder" -name "*.opatch" | head -n 1)"; }

# After acceptTermsOnFirstStart: the patch on standard input saved as the patch named $1 beside the
# preset patches, and nextStartLoads it, with any further VALUE lines given.
usePatch() {
    local folder
    folder="$(presetPatchFolder)"
    [ -d "$folder" ] || { echo "no patch folder after the first start"; exit 1; }
    cat >"$folder/$1.opatch"
    nextStartLoads "$@"
}

# The plug-in's settings file ($pluginSettings) with the terms of $version accepted, and any further
# VALUE lines given, so that the first start opens on the control panel.
writeSettings() {
    pluginSettings="$settingsFolder/$title.settings"
    mkdir -p "$settingsFolder"
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
        printf '  <VALUE name="eula-plugin" val="%s"/>\n' "$version"
        for line in "$@"; do printf '  %s\n' "$line"; done
        printf '</PROPERTIES>\n'
    } >"$pluginSettings"
}

# After awaitWindow: the window's place (x, y, width, height) and the editor's inside it
# (editorLeft, editorTop) for an editor of editorWidth x editorHeight at the bottom centre.
locateEditor() {
    read -r x y width height < <(geometry)
    local border=$(( (width - editorWidth) / 2 ))
    editorLeft=$border
    editorTop=$(( height - border - editorHeight ))
    echo "window $window at ${width}x${height}+${x}+${y}; editor at ($editorLeft, $editorTop) in it"
}

# A click at a point of the editor (editor coordinates), then the pointer out of the way.
clickEditor() {
    xdotool mousemove "$((x + editorLeft + $1))" "$((y + editorTop + $2))" click 1
    sleep 0.5
    xdotool mousemove 0 0
    sleep 0.3
}

# A palette colour (rrggbb) as panels and lists shade it at the default contrast: each channel times
# 1 / (1 + shade), the shade being 1 - "contrast" (0.8 unless set).
shaded() {
    local c="$1"
    printf "%02x%02x%02x\n" $((0x${c:0:2} * 5 / 6)) $((0x${c:2:2} * 5 / 6)) $((0x${c:4:2} * 5 / 6))
}

# After awaitEditor: closes the Standalone with its title bar's close button (at the bar's right
# end), as a user does, and prints the rack state it saved ("filterState" in its settings, a "VC2!"
# blob) as text; fails when the window stays or no state was saved.
closeAndReadSavedState() {
    local width height titleBarHeight settings
    read -r x y width height < <(geometry)
    titleBarHeight=$((editorOffsetY - border))
    xdotool mousemove $((x + width - border - titleBarHeight / 2 - 2)) $((y + border + titleBarHeight / 2)) click 1
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { echo "the close button did not close the Standalone" >&2; return 1; }
    stopStandalone
    settings="$(grep -rl 'name="filterState"' "$home" 2>/dev/null | head -n 1 || true)"
    [ -n "$settings" ] || { echo "no settings with filterState:" >&2; find "$home" -name "*.settings" >&2; return 1; }
    python3 "$sessionFolder/read_saved_state.py" "$settings"
}

# The loopback server ($loopbackServer) with the options given, serving $home/updateinfo.json as
# its update file, fed through a pipe that closes when stopLoopbackServer ends it (as the exit
# trap does); sets base (its address) once it listens. Its output, with the requests it counted
# and the renew requests it recorded, is $home/server.log.
serverPid=""
startLoopbackServer() {
    mkfifo "$home/server-input"
    "$loopbackServer" --update-file "$home/updateinfo.json" "$@" <"$home/server-input" >"$home/server.log" 2>&1 &
    serverPid=$!
    exec 6>"$home/server-input"
    trap 'stopLoopbackServer; stop' EXIT
    for _ in $(seq 50); do grep -q "^update file at " "$home/server.log" && break; sleep 0.1; done
    base="$(sed -n 's/^listening on //p' "$home/server.log")"
    [ -n "$base" ] || { echo "the loopback server did not start:"; cat "$home/server.log"; exit 1; }
}

stopLoopbackServer() {
    [ -n "$serverPid" ] || return 0
    exec 6>&- 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$serverPid" 2>/dev/null || break; sleep 0.1; done
    kill "$serverPid" 2>/dev/null || true
    wait "$serverPid" 2>/dev/null || true
    serverPid=""
}
