#!/usr/bin/env bash
# Starts the Standalone on patches that put each of the chord wheel, the oscilloscope and the
# frequency response into the rack's tool slot, and checks their panels as a user meets them: the
# chord wheel's panel, opened from its header, turns when dragged one step clockwise (the key in its
# centre changes from C to F) and a click on "Minor" makes it D minor; closing and reopening the
# panel rebuilds the display, which shows the same key; the slot's list then puts the "Keyboard" in
# the slot, whose panel shows its keys. Two more starts show the oscilloscope's dark trace view and
# the frequency response's black view under its "capture" button, which a click starts (lighting
# the button) and a second click stops; the oscilloscope's and the frequency response's titles show
# on their header bands, and a click on the oscilloscope's header band closes its panel. Screenshots of each step are kept in the screenshot folder. Skipped (exit 77)
# without a display.
set -euo pipefail

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# The rack row's geometry is the session's: the description and the tool. An open tool panel is as
# wide as its display wants on the row's height less the gap (a square 308, the keyboard 3u, the
# frequency response 500), the display one pixel inside.
toolHeaderX=$(rackPanelX 1 "$closedWidth" "$closedWidth")
toolX() { rackPanelX 1 "$closedWidth" "$1"; } # width: the open tool panel's left edge
displayTop=$((panelTop + 1))
toolColour=c95d63 # the tool group's palette entry, shaded as headers are

# The chord wheel: a display of 306 x 304, the wheel at (0, 2u) below the header band, its centre
# (153, 126 + 5) in the wheel; the key's name at (trunc(0.8 cx), trunc(0.85 cy), trunc(0.4 cx),
# trunc(0.15 cy)) and the mode's below it; "Minor" at (u/6, h - u, 2u, u).
wheelWidth=308
wheelX=$(($(toolX "$wheelWidth") + 1))
wheelTop=$((displayTop + 2 * unit))
wheelCx=$((wheelX + 153))
wheelCy=$((wheelTop + 131))
keyNameArea="$((wheelX + 122)) $((wheelTop + 111)) 61 44"
minorX=$((wheelX + 4 + unit))
minorY=$((displayTop + 304 - unit / 2))

shot() { # name x y width height: a digest of the area, the window kept as a screenshot
    "$windowCheck" digest "$window" "$screenshots/standalone-tool-panels-$1.png" "$(windowX "$2")" \
        "$(windowY "$3")" "$4" "$5"
}

colourAt() { # name x y rrggbb: the pixel has about the colour
    "$windowCheck" colour "$window" "$screenshots/standalone-tool-panels-$1.png" "$(windowX "$2")" \
        "$(windowY "$3")" "$4" 40 >/dev/null
}

titlePixels() { # screenshot x width height: a header band's title (light grey letters) shows in the area
    local count
    count="$("$windowCheck" count "$window" "$1" "$(windowX "$2")" "$(windowY "$displayTop")" "$3" "$4" dddddd 10)"
    echo "$count pixels of title letters at x $2"
    [ "$count" -ge 100 ]
}

awaitColour() { # name x y rrggbb what: polls until the pixel has the colour
    for _ in $(seq 40); do colourAt "$@" && return 0; sleep 0.1; done
    echo "$5"
    exit 1
}

matchesShot() { # name earlier-name x y width height: the area as the earlier shot had it, but for
    # the antialiasing of its edges (a rebuilt display may round them a level apart)
    "$windowCheck" matches "$window" "$screenshots/standalone-tool-panels-$1.png" \
        "$screenshots/standalone-tool-panels-$2.png" "$(windowX "$3")" "$(windowY "$4")" "$5" "$6" 3 > /dev/null
}

awaitChange() { # name digest-before x y width height what: polls until the area's digest differs
    # from before and then holds still for two shots in a row (a shot taken while the change is
    # still being painted would be a digest that the settled display never shows again)
    local name="$1" before="$2" now="" last=""
    for _ in $(seq 60); do
        now="$(shot "$name" "$3" "$4" "$5" "$6")"
        [ "$now" != "$before" ] && [ "$now" = "$last" ] && { echo "$now"; return 0; }
        last="$now"
        sleep 0.1
    done
    echo "$7" >&2
    exit 1
}

openTool() { # name panel-width: the tool's closed header clicked, then its open panel awaited
    awaitColour "$1-closed" $((toolHeaderX + 18)) "$headerSample" "$(shaded $toolColour)" \
        "the rack shows no closed tool panel"
    clickAt $((toolHeaderX + 18)) "$headerSample"
    xdotool mousemove 0 0
    awaitColour "$1" $(($(toolX "$2") + 3)) "$openHeaderSample" "$(shaded $toolColour)" \
        "the tool's panel did not open"
}

restartWith() { # patch-name: the Standalone stopped and started again on that patch
    stopStandalone
    nextStartLoads "$1"
    startStandalone
    awaitEditor
    awaitStartUpPatch "$1"
}

acceptTermsOnFirstStart
patchFolder="$(presetPatchFolder)"
for tool in "Oscilloscope" "Frequency Response"; do
    printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<patch>\n  <tool value="%s"/>\n</patch>\n' "$tool" \
        >"$patchFolder/$tool Panel.opatch"
done
usePatch "Chord Wheel Panel" '<VALUE name="pluginvisibility" val="2"/>' <<'PATCH'
<?xml version="1.0" encoding="UTF-8"?>

<patch>
  <tool value="Chord Wheel"/>
</patch>
PATCH

startStandalone
awaitEditor
awaitStartUpPatch "Chord Wheel Panel"
openTool chord-wheel "$wheelWidth"

# One step clockwise from the top of the wheel: the key becomes F.
# shellcheck disable=SC2086
keyC="$(shot chord-wheel-c $keyNameArea)"
xdotool mousemove "$(screenX "$wheelCx")" "$(screenY $((wheelCy - 90)))" mousedown 1
for step in 1 2 3 4 5 6; do
    xdotool mousemove "$(screenX $((wheelCx + 45 * step / 6)))" "$(screenY $((wheelCy - 90 + 12 * step * step / 36)))"
    sleep 0.05
done
xdotool mouseup 1
xdotool mousemove 0 0
# shellcheck disable=SC2086
keyF="$(awaitChange chord-wheel-f "$keyC" $keyNameArea "the drag did not turn the wheel")"

# "Minor": the same position read as its relative minor, D.
clickAt "$minorX" "$minorY"
xdotool mousemove 0 0
# shellcheck disable=SC2086
awaitChange chord-wheel-d-minor "$keyF" $keyNameArea "\"Minor\" did not change the key" > /dev/null

# Closing and reopening the panel rebuilds the display: it shows D minor again.
clickAt $((wheelX + 150)) "$openHeaderSample"
xdotool mousemove 0 0
openTool chord-wheel-rebuilt "$wheelWidth"
rebuilt=1
for _ in $(seq 40); do
    # shellcheck disable=SC2086
    matchesShot chord-wheel-rebuilt chord-wheel-d-minor $keyNameArea && { rebuilt=0; break; }
    sleep 0.1
done
[ "$rebuilt" = 0 ] || { echo "the rebuilt wheel does not show D minor"; exit 1; }

# The slot's list puts the Keyboard in the slot: its panel, 3u wide, shows white keys.
xdotool mousemove "$(screenX $((wheelX + 150)))" "$(screenY "$openHeaderSample")" click 3
sleep 0.7
xdotool type --delay 80 "Keyb"
xdotool key Return
xdotool mousemove 0 0
keyboardX=$(($(toolX $((3 * unit))) + 1))
awaitColour keyboard $((keyboardX + 3 * unit / 2)) $((displayTop + 3 * unit)) ffffff \
    "the keyboard's panel shows no white keys"

# The oscilloscope: its dark ground below the header band, the flat traces (the second, light
# green, drawn last) along its middle; the header band shows the title "Oscilloscope", and a click
# there closes the panel.
restartWith "Oscilloscope Panel"
openTool oscilloscope 308
scopeX=$(($(toolX 308) + 1 + 4))
scopeTop=$((displayTop + unit * 14 / 10))
awaitColour oscilloscope $((scopeX + 10)) $((displayTop + 80)) 202020 "the oscilloscope shows no dark ground"
colourAt oscilloscope-traces $((scopeX + 10)) $((scopeTop + (304 - unit * 14 / 10) / 2)) 90ee90 ||
    { echo "the oscilloscope shows no flat traces along its middle"; exit 1; }
titlePixels "$screenshots/standalone-tool-panels-oscilloscope-title.png" "$scopeX" 150 "$((scopeTop - displayTop))" ||
    { echo "the oscilloscope's title does not show"; exit 1; }
clickAt $((scopeX + 150)) "$openHeaderSample"
xdotool mousemove 0 0
awaitColour oscilloscope-closed $((toolHeaderX + 18)) "$headerSample" "$(shaded $toolColour)" \
    "a click on the oscilloscope's header band did not close its panel"

# The frequency response: a black view below "capture" (at the right end of the header band, clear
# of the title "Deep Tone Editor" at its left), which a click starts, lighting the button, and one
# stops.
restartWith "Frequency Response Panel"
openTool frequency-response 500
responseX=$(($(toolX 500) + 1))
captureX=$((responseX + 498 - 10 - 199))
awaitColour frequency-response $((responseX + 300)) $((displayTop + 3 * unit)) 000000 \
    "the frequency response shows no black view"
"$windowCheck" readable "$window" "$screenshots/standalone-tool-panels-capture.png" \
    "$(windowX $((captureX)))" "$(windowY $((displayTop + 10)))" 199 "$unit" ||
    { echo "no readable \"capture\" button"; exit 1; }
titlePixels "$screenshots/standalone-tool-panels-deep-tone-title.png" $((responseX + 10)) $((captureX - responseX - 20)) 30 ||
    { echo "the title \"Deep Tone Editor\" does not show"; exit 1; }
unlit="$(shot frequency-response-capture-off $((captureX + 20)) $((displayTop + 12)) 20 4)"
clickAt $((captureX + 100)) $((displayTop + 23))
xdotool mousemove 0 0
sleep 0.3
lit="$(shot frequency-response-capturing $((captureX + 20)) $((displayTop + 12)) 20 4)"
[ "$lit" != "$unlit" ] || { echo "the \"capture\" button does not show that the capture runs"; exit 1; }
clickAt $((captureX + 100)) $((displayTop + 23))
xdotool mousemove 0 0
sleep 0.3
[ "$(shot frequency-response-stopped $((captureX + 20)) $((displayTop + 12)) 20 4)" = "$unlit" ] ||
    { echo "the \"capture\" button stays lit after the capture stopped"; exit 1; }
kill -0 "$pid" || { echo "the Standalone ended"; exit 1; }

echo "the chord wheel turns to F and D minor and keeps them when rebuilt; the keyboard, the oscilloscope and the frequency response show their panels"
