#!/usr/bin/env bash
# Starts the Standalone on a patch with the pad synth "Nimbrello" in the instrument slot, its update
# check pointed at the loopback server (whose update file announces the sound bank "Strings" with
# the copyright "Jane Doe;http://127.0.0.1:PORT/jane") and the bank "Strings" installed in its home,
# and checks the two instrument editors as a user meets them:
#  - the pad synth's panel, opened from its header, is square and shows the "Oscillator"
#    selector's face two units down, labelled with its name, and the parameter grid's dark
#    sections below;
#  - "Strings (SFZ)" chosen in the "Select Instrument/Synth" list (typed into its popup) once the
#    update check has finished puts the sampler into the rack, whose panel credits "by Jane Doe";
#  - a click on the credit hands exactly the author's address to the web opener (a recording
#    "xdg-open" first on the PATH);
#  - the instrument panel closed from its header, "MDA Piano" chosen in the instrument list opens
#    the new module's panel.
# Screenshots of each step are kept in the screenshot folder. Skipped (exit 77) without a display.
set -euo pipefail
version="$5"
loopbackServer="$6"
bankArchive="$7"

[ -x "$loopbackServer" ] || { echo "no loopback server at $loopbackServer"; exit 1; }
[ -f "$bankArchive" ] || { echo "no bank archive at $bankArchive"; exit 1; }
command -v python3 >/dev/null 2>&1 || { echo "needs python3: skipped"; exit 77; }

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# The rack row's geometry is the session's (s is its gap); an editor lies one pixel inside its
# panel.
editorTop=$((panelTop + 1))
# The pad synth's editor (square, 304 wide): "Oscillator" at (s, 2u, w - 2s, u), the grid at
# (0, 3u, w, 7u) with its first row 2s below its top.
padEditorSize=$((panelHeight - 2))
oscillatorY=$((editorTop + 2 * unit + unit / 2))
gridRowY=$((editorTop + 3 * unit + 2 * gap + 45))
# The sampler's editor (5u wide): the credit at (s, int (1.7u), w - 2s, u).
creditTop=$((editorTop + unit + unit * 7 / 10))
creditWidth=$((5 * unit - 2 * gap))
# The instrument section's "Select Instrument/Synth" list, its face's centre.
listX=664
listY=148

instrumentColour="$(shaded c95d63)"
sectionColour=404040
listFaceColour=242424

cat >"$home/updateinfo.json" <<JSON
{"server": "@HOST@", "products": [{"name": "$title", "version": "$version"}],
 "samplebanks": [{"name": "Strings", "format": "SFZ", "version": "1", "download": "@BASE@/banks/Strings.zip",
                  "copyright": "Jane Doe;@BASE@/jane"}]}
JSON
startLoopbackServer
authorPage="$base/jane"

# The bank in the home's "SampleBanks", as a download leaves it.
banks="$settingsFolder/SampleBanks"
mkdir -p "$banks/Strings"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$bankArchive" "$banks/Strings"
[ -f "$banks/Strings/Strings.sfz" ] || { echo "the bank archive holds no Strings.sfz"; exit 1; }

# A web opener that records what it is handed, first on the PATH.
mkdir -p "$home/bin"
cat >"$home/bin/xdg-open" <<OPENER
#!/bin/sh
printf '%s\n' "\$*" >>"$home/opened"
OPENER
chmod +x "$home/bin/xdg-open"

# The terms accepted and a patch of the pad synth in the instrument slot loaded at the start.
writeSettings '<VALUE name="patch" val="Pad Editor"/>'
mkdir -p "$settingsFolder/BassPatches"
cat >"$settingsFolder/BassPatches/Pad Editor.opatch" <<'PATCH'
<?xml version="1.0" encoding="UTF-8"?>

<patch>
  <instrument-64 value="Nimbrello"/>
  <description value="The pad synth"/>
</patch>
PATCH

export PELVANORE_UPDATE_SERVER="$base/"
PATH="$home/bin:$PATH" startStandalone
awaitEditor
unset PELVANORE_UPDATE_SERVER

# The instrument's closed header (after the description's), read upwards in the instrument colour.
instrumentX=""
for _ in $(seq 50); do
    instrumentX="$("$windowCheck" locate "$window" "$home/rack.png" "$(windowY "$headerSample")" "$instrumentColour" 4)" && break
    sleep 0.1
done
[ -n "$instrumentX" ] || { echo "no instrument header in the rack row"; cat "$home/standalone.log"; exit 1; }
clickAt $((instrumentX - border + closedWidth / 2)) "$headerSample"

# The opened panel: its header band in the instrument colour.
panelX="$("$windowCheck" locate "$window" "$screenshots/standalone-pad-synth-editor.png" "$(windowY "$openHeaderSample")" \
    "$instrumentColour" 6)" || { echo "the pad synth's panel did not open"; exit 1; }
editorX=$((panelX - border + 1))
# Square: its right edge is the panel's, where the row continues in black.
"$windowCheck" colour "$window" "$home/rack.png" "$(windowX $((editorX + padEditorSize - 10)))" \
    "$(windowY "$openHeaderSample")" "$instrumentColour" 6 || { echo "the pad synth's panel is not $padEditorSize wide"; exit 1; }
# "Oscillator": the selector's plain face across the panel two units down, its name in the middle.
for dx in 12 40 264 292; do
    "$windowCheck" colour "$window" "$home/rack.png" "$(windowX $((editorX + dx)))" "$(windowY "$oscillatorY")" \
        "$listFaceColour" 6 || { echo "no \"Oscillator\" selector's face at x $dx of the pad synth's editor"; exit 1; }
done
"$windowCheck" readable "$window" "$screenshots/standalone-pad-synth-oscillator.png" "$(windowX $((editorX + gap)))" \
    "$(windowY $((editorTop + 2 * unit)))" $((padEditorSize - 2 * gap)) "$unit" ||
    { echo "the pad synth's \"Oscillator\" selector's face shows no name"; exit 1; }
# The grid: a dark section inside the panel below the selector.
sectionX="$("$windowCheck" locate "$window" "$home/grid.png" "$(windowY "$gridRowY")" "$sectionColour" 0)" ||
    { echo "the pad synth's editor shows no parameter section"; exit 1; }
sectionX=$((sectionX - border))
if [ "$sectionX" -lt "$editorX" ] || [ "$sectionX" -ge $((editorX + padEditorSize)) ]; then
    echo "the section at $sectionX is not in the pad synth's editor at $editorX"; exit 1
fi
echo "the pad synth's square editor at x $editorX shows \"Oscillator\" and its grid"

# The window keeps the update check's messages once the check has finished; each choice of the
# bank rebuilds the rack, so the choice is repeated until the rebuilt sampler's panel (5u wide, no
# longer the pad synth's) shows the credit.
credited=""
for _ in $(seq 10); do
    clickAt "$listX" "$listY"
    xdotool type --delay 80 "Strings"
    sleep 0.3
    xdotool key Return
    sleep 0.5
    xdotool mousemove 0 0
    panelX="$("$windowCheck" locate "$window" "$home/rack.png" "$(windowY "$openHeaderSample")" "$instrumentColour" 6)" ||
        continue
    editorX=$((panelX - border + 1))
    "$windowCheck" colour "$window" "$home/rack.png" "$(windowX $((editorX + 5 * unit + 20)))" \
        "$(windowY "$openHeaderSample")" "$instrumentColour" 6 >/dev/null && continue
    if "$windowCheck" readable "$window" "$screenshots/standalone-sampler-credit.png" "$(windowX $((editorX + gap)))" \
        "$(windowY "$creditTop")" "$creditWidth" "$unit" >/dev/null; then
        credited=yes
        break
    fi
done
[ -n "$credited" ] || { echo "the sampler's panel shows no credit"; cat "$home/standalone.log"; exit 1; }
echo "the sampler's panel at x $editorX credits the bank's author"

# A click on the credit opens the author's page, and only that.
clickAt $((editorX + gap + 20)) $((creditTop + unit / 2))
for _ in $(seq 50); do [ -s "$home/opened" ] && break; sleep 0.1; done
[ -s "$home/opened" ] || { echo "a click on the credit opened nothing"; exit 1; }
[ "$(cat "$home/opened")" = "$authorPage" ] ||
    { echo "the credit opened \"$(cat "$home/opened")\", not \"$authorPage\""; exit 1; }

# The instrument panel closed from its header, then "MDA Piano" chosen in the instrument list: the
# chosen module's panel opens (its header band runs along the top, 100 pixels and more; sampled
# below the title's letters).
instrumentIsOpen() { # name
    local at
    at="$("$windowCheck" locate "$window" "$screenshots/standalone-instrument-$1.png" "$(windowY "$openHeaderSample")" \
        "$instrumentColour" 6)" || return 1
    "$windowCheck" colour "$window" "$home/rack.png" $((at + 100)) "$(windowY $((panelTop + 32)))" "$instrumentColour" 14
}
clickAt $((editorX + 2 * unit)) "$openHeaderSample"
xdotool mousemove 0 0
sleep 0.3
if instrumentIsOpen closed; then echo "a click on its header did not close the sampler's panel"; exit 1; fi
faceOf() { "$windowCheck" digest "$window" "$home/face.png" "$(windowX $((listX - 60)))" "$(windowY $((listY - 8)))" 120 16; }
bankFace="$(faceOf)"
opened=""
for _ in $(seq 5); do
    xdotool key Escape # a popup the last try left open
    clickAt "$listX" "$listY"
    xdotool type --delay 80 "MDA Piano"
    sleep 0.3
    xdotool key Return
    sleep 1
    xdotool mousemove 0 0
    sleep 0.3
    [ "$(faceOf)" != "$bankFace" ] || continue # the list's face still shows the bank: nothing was chosen
    instrumentIsOpen chosen-opens && opened=yes
    break
done
[ -n "$opened" ] || { echo "the module chosen for the closed instrument slot did not open its panel"; exit 1; }
echo "the pad synth shows \"Oscillator\" over its grid, and the sampler credits Jane Doe with a working link; a module chosen for the closed instrument slot opens its panel"
