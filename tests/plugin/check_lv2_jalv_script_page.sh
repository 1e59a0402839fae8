#!/usr/bin/env bash
# A patch loaded while the script editor page is open keeps its MIDI machines: the LV2 bundle in
# jalv.gtk3 under openbox, on a display and a dummy JACK server of its own, with the terms accepted
# and the empty patch "Default". "Create custom MIDI effects..." chosen in the fourth "MIDI FX" list
# opens the page; a program change from a MIDI controller (tests/plugin/jack_midi_sender.py) then
# loads "001 _Machines", whose four MIDI machine slots all hold machines. Closing the page brings
# the rack back with the four machines on the lists' faces (the MIDI machines' colour), not the
# empty slots the page held. Screenshots are kept in the screenshot folder.
# Skipped (exit 77) without Xvfb, openbox, jalv.gtk3, jackd or xdotool.
set -euo pipefail
source "$(dirname "$0")/jack_private_shm.sh" "$@"
sender="$(dirname "$0")/jack_midi_sender.py"
editorWidth=1000
editorHeight=667
listX=416                # the first "MIDI FX" list's face at the editor's size (u 26), the others
listY=230                # one row of u + u/6 = 30 below each other
listStep=30
faceSampleX=350          # left of the face's centred text
midiMachineColour=c37446 # ea8c55 shaded at the default contrast (each channel x 5 / 6)
footerX=500              # the control panel's footer, painted in its ground
footerY=20
footerGround=303030
scriptListX=900          # the script editor page: its white script list and its close button
scriptListY=560
closeX=969
closeY=33

# shellcheck source=jalv_gtk_session.sh
source "$(dirname "$0")/jalv_gtk_session.sh"

writeSettings '<VALUE name="patch" val="Default"/>'
mkdir -p "$settings/BassPatches"
cat >"$settings/BassPatches/001 _Machines.opatch" <<'PATCH'
<?xml version="1.0" encoding="UTF-8"?>

<patch>
  <midimachine1 value="Sustain"/>
  <midimachine2 value="Transposer"/>
  <midimachine3 value="Bassline"/>
  <midimachine4 value="Sustain"/>
</patch>
PATCH

startJalvGtk page
awaitColour jalv-gtk-script-page-panel "$footerX" "$footerY" "$footerGround" 4 || { echo "the editor showed no control panel"; exit 1; }

# "Create custom MIDI effects..." in the fourth list opens the script editor page.
choose jalv-gtk-script-page "$listX" $((listY + 3 * listStep)) Create || exit 1
awaitColour jalv-gtk-script-page-open "$scriptListX" "$scriptListY" ffffff 4 ||
    { echo "\"Create\" in the fourth list did not open the script editor page"; exit 1; }

# A program change loads the numbered patch while the page is open.
/usr/bin/python3 "$sender" page:in midi:c0,01 wait:0.5
patchLoaded() { tr -d '\r' <"$log" | grep -cx "Load Patch: 001 _Machines" >/dev/null; }
awaitCheck "$waitSeconds" patchLoaded || { echo "the program change loaded no patch"; cat "$log"; exit 1; }

# The page's close button: the rack shows the patch's four machines.
clickEditor "$closeX" "$closeY"
xdotool mousemove 0 0
awaitColour jalv-gtk-script-page-closed "$footerX" "$footerY" "$footerGround" 4 || { echo "the page did not close"; exit 1; }
for machine in 0 1 2 3; do
    awaitColour jalv-gtk-script-page-closed "$faceSampleX" $((listY + machine * listStep)) "$midiMachineColour" 20 ||
        { echo "MIDI FX $((machine + 1)) lost the patch's machine when the page closed"; exit 1; }
done

echo "jalv.gtk3: a patch loaded while the script editor page was open kept its four machines when the page closed"
