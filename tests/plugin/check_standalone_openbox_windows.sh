#!/usr/bin/env bash
# Starts the Standalone under openbox (as a desktop runs it: frames, placement, focus) on a patch
# with one LV2 plug-in, swh-lv2's "Simple amplifier" (no user interface of its own), in the "Deep
# FX" slot and in both "Amp/FX" slots, and checks the windows as a user meets them:
#  - "Show" on each of the three panels opens a window of the plug-in's knobs, titled after the
#    plug-in and its slot ("Simple amplifier - Deep FX", "- Amp", "- Amp FX"); no two of the
#    three windows overlap, the third no more on the first than on the second;
#  - the "Deep FX" window closed by its title bar's close button, and then by Alt+F4, comes back
#    where it was each time it is shown again (it does not creep by its frame's width and title
#    bar); left almost off the screen and closed, it comes back where the screen shows it whole;
#  - the Standalone's window, its resize corner dragged to the screen's bottom, moved up by its
#    title bar and its corner dragged down again, stays within the screen, its corner in reach.
# Screenshots of each step are kept in the screenshot folder. Skipped (exit 77) without Xvfb,
# openbox or xdotool.
set -euo pipefail
version="$5"
windowManager=openbox

bundle=/usr/lib/lv2/amp-swh.lv2
[ -f "$bundle/manifest.ttl" ] || { echo "no $bundle (swh-lv2, installed by scripts/setup.sh)"; exit 1; }

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# The plug-in as the plug-in cache describes it after a scan, and the patch with it in the three
# slots.
plugin="Simple amplifier"
patch="Three Amps"
writeSettings "<VALUE name=\"patch\" val=\"$patch\"/>"
mkdir -p "$settingsFolder/Plugins64" "$settingsFolder/BassPatches"
cat >"$settingsFolder/Plugins64/LV2_Simpleamplifier.txt" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PLUGIN name="$plugin" format="LV2" category="Amplifier Plugin" manufacturer="Steve Harris" version=""
        file="http://plugin.org.uk/swh-plugins/amp" uniqueId="3a4b8e49" isInstrument="0" numInputs="1"
        numOutputs="1" isShell="0" hasARAExtension="0" uid="3a4b8e49"/>
EOF
cat >"$settingsFolder/BassPatches/$patch.opatch" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<patch>
  <stomp-effect-64 value="$plugin (LV2)"/>
  <amp-64 value="$plugin (LV2)"/>
  <amp-effect-64 value="$plugin (LV2)"/>
</patch>
EOF

startStandalone
awaitEditor
awaitStartUpPatch "$patch"

# The rack row: the description's closed panel, then the three plug-in panels, all closed at the
# start; a click on a closed panel's header opens it (the others stay as they are), and an open one
# is int(5.4 u) wide. "Show" lies at (u/6, 3u) of an open panel's editor, one pixel inside it.
openWidth=$((unit * 54 / 10))
slotTitles=("Deep FX" "Amp" "Amp FX")
opened=(0 0 0)
# panelLeft K: the left edge of plug-in panel K (0 to 2) as the row is now.
panelLeft() {
    local widths=("$closedWidth") k
    for k in 0 1 2; do
        if [ "${opened[$k]}" = 1 ]; then widths+=("$openWidth"); else widths+=("$closedWidth"); fi
    done
    rackPanelX $(($1 + 1)) "${widths[@]}"
}
ampColour="$(shaded 266dd3)"
# The row shows its panels once the rack follows the patch (a busy machine may take seconds).
rowShown() {
    "$windowCheck" colour "$window" "$home/row.png" "$(windowX $(($(panelLeft 2) + 18)))" "$(windowY "$headerSample")" \
        "$ampColour" 8 >/dev/null
}
await rowShown || { echo "the rack row shows no third plug-in panel"; cp "$home/row.png" "$screenshots/standalone-openbox-windows-no-row.png"; exit 1; }

# show K N: opens plug-in panel K by its header (unless open) and clicks its "Show", until N of the
# plug-in's windows show: a busy machine may lay the row out again only after the first click. The
# window manager may have moved the Standalone's window since it was first seen: its place is
# read again, and it is raised over the plug-in's windows.
show() {
    read -r x y _ _ < <(geometry)
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowactivate "$window" 2>/dev/null || true
    if [ "${opened[$1]}" = 0 ]; then
        clickAt $(($(panelLeft "$1") + 18)) "$headerSample"
        opened[$1]=1
        sleep 0.5
    fi
    for _ in 1 2 3; do
        clickAt $(($(panelLeft "$1") + 1 + unit / 6 + 20)) $((panelTop + 1 + 3 * unit + unit / 2))
        xdotool mousemove 0 0
        awaitWindowCount "$2" 50 && return 0
    done
    return 1
}

# The plug-in's windows on the screen: "id name" lines.
pluginWindows() {
    local id
    for id in $(xdotool search --onlyvisible --name "^$plugin" 2>/dev/null); do
        echo "$id $(xdotool getwindowname "$id" 2>/dev/null)"
    done
}
# awaitWindowCount N [TENTHS]: until N of the plug-in's windows show (within 10 s, or the tenths of
# a second given).
awaitWindowCount() {
    for _ in $(seq "${2:-100}"); do
        [ "$(pluginWindows | wc -l)" -ge "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
# settle [WINDOW]: waits (up to 5 s) until the window (the Standalone's unless given) stands still:
# the same place and size twice, 0.2 s apart, once the window manager has framed and placed it.
settle() {
    local last="" now
    for _ in $(seq 25); do
        now="$(geometry "${1:-$window}" 2>/dev/null || true)"
        [ -n "$now" ] && [ "$now" = "$last" ] && return 0
        last="$now"
        sleep 0.2
    done
}

# Show on each panel: the window it opened (the one not there before).
shown=()
for k in 0 1 2; do
    show "$k" $((k + 1)) || {
        echo "\"Show\" of panel $k opened no window (windows: $(pluginWindows | tr '\n' '|'))"
        "$windowCheck" digest "$window" "$screenshots/standalone-openbox-windows-no-window.png" 0 0 10 10 >/dev/null
        exit 1
    }
    new="$(comm -13 <(printf '%s\n' "${shown[@]}" | sort) <(pluginWindows | cut -d' ' -f1 | sort) | head -n 1)"
    [ -n "$new" ] || { echo "\"Show\" of panel $k opened no new window (windows: $(pluginWindows | tr '\n' '|'))"; exit 1; }
    settle "$new"
    shown+=("$new")
done

"$windowCheck" digest "$(($(xwininfo -root | awk '/Window id:/ { print $4 }')))" \
    "$screenshots/standalone-openbox-three-show-windows.png" 0 0 10 10 >/dev/null

# Each window's name tells its slot.
for k in 0 1 2; do
    name="$(xdotool getwindowname "${shown[$k]}")"
    expected="$plugin - ${slotTitles[$k]}"
    [ "$name" = "$expected" ] || fault "the window of panel $k is titled \"$name\", not \"$expected\""
done

# No two windows overlap.
declare -A place
for k in 0 1 2; do place[$k]="$(geometry "${shown[$k]}")"; done
echo "windows: ${place[0]} | ${place[1]} | ${place[2]}"
overlap() {
    local ax ay aw ah bx by bw bh
    read -r ax ay aw ah <<<"${place[$1]}"
    read -r bx by bw bh <<<"${place[$2]}"
    [ $((ax + aw)) -gt "$bx" ] && [ $((bx + bw)) -gt "$ax" ] && [ $((ay + ah)) -gt "$by" ] && [ $((by + bh)) -gt "$ay" ]
}
for pair in "0 1" "0 2" "1 2"; do
    read -r a b <<<"$pair"
    ! overlap "$a" "$b" || fault "the windows of panels $a and $b overlap: ${place[$a]} and ${place[$b]}"
done
[ "$faults" -gt 0 ] || echo "three windows of one plug-in, each named after its slot, none over another"

# closeWindowBy HOW ID: the window, made the active one (raised over the Standalone's window), closed
# by its title bar's close button (at the bar's right end, above the window) or by Alt+F4; fails
# when it stays.
closeWindowBy() {
    local wx wy ww
    read -r wx wy ww _ < <(geometry "$2")
    xdotool windowactivate --sync "$2" 2>/dev/null || xdotool windowactivate "$2" || true
    sleep 0.3
    if [ "$1" = "Alt+F4" ]; then
        xdotool key alt+F4
    else
        xdotool mousemove $((wx + ww - 10)) $((wy - 9))
        sleep 0.3
        xdotool click 1
    fi
    await windowGone "$2" && return 0
    "$windowCheck" digest "$(($(xwininfo -root | awk '/Window id:/ { print $4 }')))" \
        "$screenshots/standalone-openbox-windows-not-closed.png" 0 0 10 10 >/dev/null || true
    return 1
}
windowGone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

# The "Deep FX" window alone on the screen, closed by its title bar's close button and then by
# Alt+F4, comes back where it was each time.
closeWindowBy Alt+F4 "${shown[1]}" || fault "Alt+F4 left the Amp window open"
closeWindowBy Alt+F4 "${shown[2]}" || fault "Alt+F4 left the Amp FX window open"
read -r deepX deepY _ _ <<<"${place[0]}"
deep="${shown[0]}"
for closing in "close button" "Alt+F4" "close button"; do
    closeWindowBy "$closing" "$deep" || { fault "the $closing left the Deep FX window open"; break; }
    show 0 1 || { echo "\"Show\" opened the Deep FX window no more after the $closing"; exit 1; }
    deep="$(pluginWindows | cut -d' ' -f1 | head -n 1)"
    settle "$deep"
    read -r againX againY _ _ < <(geometry "$deep")
    echo "after the $closing the Deep FX window shows at $againX,$againY (first at $deepX,$deepY)"
    [ "$againX,$againY" = "$deepX,$deepY" ] ||
        fault "after the $closing the Deep FX window came back at $againX,$againY, not at $deepX,$deepY"
done
"$windowCheck" digest "$(($(xwininfo -root | awk '/Window id:/ { print $4 }')))" \
    "$screenshots/standalone-openbox-show-window-shown-again.png" 0 0 10 10 >/dev/null

read -r screenWidth screenHeight < <(xwininfo -root | awk '/Width:/ { w = $NF } /Height:/ { h = $NF } END { print w, h }')

# The "Deep FX" window moved almost off the screen's bottom right corner (a corner of it left in
# sight) and closed: shown again, it opens where the screen shows it whole.
xdotool windowmove "$deep" $((screenWidth - 30)) $((screenHeight - 30))
sleep 0.5
settle "$deep"
closeWindowBy Alt+F4 "$deep" || fault "Alt+F4 left the Deep FX window open"
show 0 1 || { echo "\"Show\" opened the Deep FX window no more after it was left off the screen"; exit 1; }
deep="$(pluginWindows | cut -d' ' -f1 | head -n 1)"
settle "$deep"
read -r againX againY againWidth againHeight < <(geometry "$deep")
echo "left off the screen, the Deep FX window shows again at $againX,$againY (${againWidth}x$againHeight)"
"$windowCheck" digest "$(($(xwininfo -root | awk '/Window id:/ { print $4 }')))" \
    "$screenshots/standalone-openbox-show-window-back-on-screen.png" 0 0 10 10 >/dev/null
if [ "$againX" -lt 0 ] || [ "$againY" -lt 0 ] || [ $((againX + againWidth)) -gt "$screenWidth" ] ||
    [ $((againY + againHeight)) -gt "$screenHeight" ]; then
    fault "the Deep FX window left off the screen came back partly off it (${againWidth}x$againHeight at $againX,$againY)"
fi

# The Standalone's window: its resize corner (the editor's bottom right) dragged below the
# screen's bottom, then the window moved up by its title bar over the screen's top, then the corner
# dragged down again: the window stays within the screen, its corner within reach.
dragCorner() {
    local wx wy ww wh step
    read -r wx wy ww wh < <(geometry)
    xdotool mousemove $((wx + ww - border - 4)) $((wy + wh - border - 4)) mousedown 1
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove $((wx + ww - border - 4 + step * 20)) $((wy + wh - border - 4 + step * 60))
        sleep 0.1
    done
    xdotool mousemove "$((screenWidth - 1))" "$((screenHeight - 1))"
    sleep 0.3
    xdotool mouseup 1
    settle
}
dragCorner
read -r wx wy ww wh < <(geometry)
xdotool mousemove $((wx + ww / 3)) $((wy + border + 8)) mousedown 1
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((wx + ww / 3)) $((wy + border + 8 - step * 60))
    sleep 0.1
done
xdotool mousemove $((wx + ww / 3)) 0
sleep 0.3
xdotool mouseup 1
settle
dragCorner
read -r wx wy ww wh < <(geometry)
"$windowCheck" digest "$(($(xwininfo -root | awk '/Window id:/ { print $4 }')))" \
    "$screenshots/standalone-openbox-window-dragged-large.png" 0 0 10 10 >/dev/null
echo "the Standalone's window after the drags: ${ww}x$wh at $wx,$wy on a screen of ${screenWidth}x$screenHeight"
if [ "$wh" -gt "$screenHeight" ] || [ $((wy + wh)) -gt "$screenHeight" ] || [ $((wx + ww)) -gt "$screenWidth" ]; then
    fault "the Standalone's window reaches beyond the screen (${ww}x$wh at $wx,$wy): its resize corner is out of reach"
fi

[ "$faults" -eq 0 ] || exit 1
echo "the SHOW windows open apart, named after their slots, come back where they were, and the window stays on the screen"
