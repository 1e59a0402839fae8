#!/usr/bin/env bash
# Starts the Standalone on a patch of the three pedal machines (Sustain, Transposer and Bassline in
# the rack slots 0 to 2) with several panels open at a time, and checks their editors as a user
# meets them: the three panels opened from their headers show their editors, the released pedals
# drawn in their shaded grey; a drag on the sustain editor's controller knob turns it; a mode
# picked with the keyboard in the transpose editor's mode popup switches it to "On pedal", which
# shows its pedal; that choice rebuilds the rack's editors, and the rebuilt sustain editor shows the
# knob where the drag left it. Screenshots of each step are kept in the screenshot folder. Skipped
# (exit 77) without a display.
set -euo pipefail

command -v python3 >/dev/null 2>&1 || { echo "needs python3: skipped"; exit 77; }
# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# The rack row's geometry is the session's; the panels are the description's, then the machines'.
# An open panel is as wide as its editor wants (sustain 4u, transposer 7u, bassline 8u), the
# editor one pixel inside it.
sustainWidth=$((4 * unit))
transposeWidth=$((7 * unit))
basslineWidth=$((8 * unit))
editorTop=$((panelTop + 1))
# Closed row: description and three machines.
basslineHeaderX=$(rackPanelX 3 "$closedWidth" "$closedWidth" "$closedWidth" "$closedWidth")
# The bassline opened: the transposer's header is the third panel.
transposeHeaderX=$(rackPanelX 2 "$closedWidth" "$closedWidth" "$closedWidth" "$basslineWidth")
# The transposer opened too: the sustain's header is the second panel.
sustainHeaderX=$(rackPanelX 1 "$closedWidth" "$closedWidth" "$transposeWidth" "$basslineWidth")
# All three open.
sustainX=$(($(rackPanelX 1 "$closedWidth" "$sustainWidth" "$transposeWidth" "$basslineWidth") + 1))
transposeX=$((sustainX + sustainWidth + gap))
basslineX=$((transposeX + transposeWidth + gap))

# Editor coordinates at u = 26 (s = 4): the sustain pedal (13, 138, 78, 78) and controller knob
# (4, 86, 39, 39); the transpose mode list (4, 145, w - 8, 26) and its pedal (104, 198, 78, 78);
# the bassline pedal (117, 196, 78, 78), of which the row shows the top. A released pedal's plate
# starts 0.1u = 2.6 down, grey (808080), and shades to dark grey (555555) at its foot 78 down: 12
# pixels down it is about 7b7b7b.
pedalSampleColour=7b7b7b
pedalSampleDown=12
sustainPedalX=$((sustainX + 13 + 39))
sustainPedalY=$((editorTop + 138 + pedalSampleDown))
transposePedalX=$((transposeX + 104 + 30))
transposePedalY=$((editorTop + 198 + pedalSampleDown))
basslinePedalX=$((basslineX + 117 + 39))
basslinePedalY=$((editorTop + 196 + pedalSampleDown))
knobX=$((sustainX + 4))
knobY=$((editorTop + 86))
knobSize=39
modeListX=$((transposeX + 60))
modeListY=$((editorTop + 145 + 13))

pedalIsUp() { # name x y: the released pedal's shading at the point
    "$windowCheck" colour "$window" "$screenshots/standalone-machine-editors-$1.png" "$(windowX "$2")" \
        "$(windowY "$3")" "$pedalSampleColour" 8
}

# How many pixels of the sustain controller knob differ between two kept screenshots (8-bit RGB or
# RGBA PNG files) by more than a little in a channel.
knobChanges() {
    python3 - "$1" "$2" "$(windowX "$knobX")" "$(windowY "$knobY")" "$knobSize" <<'PYTHON'
import struct, sys, zlib
left, top, size = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])

def knob(path):
    data = open(path, "rb").read()
    pos, chunks, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
        elif tag == b"IDAT":
            chunks += body
        pos += 12 + length
    bpp = 4 if kind == 6 else 3
    raw, stride, rows, prev = zlib.decompress(chunks), width * bpp, [], bytearray(width * bpp)
    for r in range(height):
        f, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return [[tuple(rows[r][(left + i) * bpp:(left + i) * bpp + 3]) for i in range(size)] for r in range(top, top + size)]

a, b = knob(sys.argv[1]), knob(sys.argv[2])
print(sum(1 for r in range(size) for i in range(size) if max(abs(p - q) for p, q in zip(a[r][i], b[r][i])) > 24))
PYTHON
}

# First start: accept the terms; then a patch of the three machines, several panels open at a time.
acceptTermsOnFirstStart
usePatch "Machine Editors" '<VALUE name="pluginvisibility" val="2"/>' <<'PATCH'
<?xml version="1.0" encoding="UTF-8"?>

<patch>
  <midimachine1 value="Sustain"/>
  <midimachine2 value="Transposer"/>
  <midimachine3 value="Bassline"/>
  <description value="The pedal machines"/>
</patch>
PATCH

startStandalone
awaitEditor
awaitStartUpPatch "Machine Editors"

# Open the three panels, the rightmost first; the centred row moves left as each opens.
clickAt $((basslineHeaderX + 18)) "$headerSample"
clickAt $((transposeHeaderX + 18)) "$headerSample"
clickAt $((sustainHeaderX + 18)) "$headerSample"
pedalIsUp sustain "$sustainPedalX" "$sustainPedalY" || { echo "the sustain editor shows no released pedal"; exit 1; }
pedalIsUp bassline "$basslinePedalX" "$basslinePedalY" || { echo "the bassline editor shows no released pedal"; exit 1; }
if pedalIsUp transposer-always "$transposePedalX" "$transposePedalY" >/dev/null; then
    echo "the transpose editor shows a pedal while it always transposes"; exit 1
fi

# Drag the sustain editor's controller knob upwards.
xdotool mousemove "$(screenX $((knobX + knobSize / 2)))" "$(screenY $((knobY + knobSize / 2)))"
xdotool mousedown 1
for step in $(seq 1 8); do
    xdotool mousemove "$(screenX $((knobX + knobSize / 2)))" "$(screenY $((knobY + knobSize / 2 - 6 * step)))"
    sleep 0.05
done
xdotool mouseup 1
xdotool mousemove "$(screenX 500)" "$(screenY 200)" # off the knob: no hover shading
sleep 0.5
pedalIsUp knob-turned "$sustainPedalX" "$sustainPedalY" >/dev/null
opened="$screenshots/standalone-machine-editors-sustain.png"
turned="$screenshots/standalone-machine-editors-knob-turned.png"
[ "$(knobChanges "$opened" "$turned")" -gt 20 ] || { echo "the drag did not turn the sustain editor's knob"; exit 1; }

# Pick "On pedal" in the transpose editor's mode popup with the keyboard: two rows down, Return.
clickAt "$modeListX" "$modeListY"
"$windowCheck" readable "$window" "$screenshots/standalone-machine-editors-mode-popup.png" "$(windowX 440)" \
    "$(windowY 210)" 120 40 || { echo "the mode list opened no popup titled in the middle of the window"; exit 1; }
xdotool key Down Down Return
sleep 1
pedalIsUp transposer-on-pedal "$transposePedalX" "$transposePedalY" ||
    { echo "choosing \"On pedal\" did not show the transpose editor's pedal"; exit 1; }
rebuilt="$screenshots/standalone-machine-editors-transposer-on-pedal.png"
[ "$(knobChanges "$turned" "$rebuilt")" -le 3 ] ||
    { echo "the rebuilt sustain editor does not show the knob where the drag left it"; exit 1; }

echo "the machine editors show their pedals, turn a knob, pick a mode in a popup and keep both through a rebuild"
