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
bundle="$(realpath "$1")"
uri="$2"
product="$3"
screenshots="$4"
windowCheck="$5"
version="$6"
sender="$(dirname "$0")/jack_midi_sender.py"
editorWidth=1000
editorHeight=667
listX=416                # the first "MIDI FX" list's face at the editor's size (u 26), the others
listY=230                # one row of u + u/6 = 30 below each other
listStep=30
faceSampleX=350          # left of the face's centred text
midiMachineColour=c37446 # ea8c55 shaded at the default contrast (each channel x 5 / 6)
scriptListX=900          # the script editor page: its white script list and its close button
scriptListY=560
closeX=969
closeY=33

for tool in Xvfb openbox jalv.gtk3 jackd xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "needs $tool: skipped"; exit 77; }
done
[ -x "$windowCheck" ] || { echo "no window check at $windowCheck"; exit 1; }
mkdir -p "$screenshots"

home="$(mktemp -d)"
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; wait "${pids[$i]}" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT

export HOME="$home" XDG_CONFIG_HOME="$home/.config" JACK_DEFAULT_SERVER="${PELVANORE_JACK_SERVER:-pelvanore-page-$$}"
export JACK_NO_AUDIO_RESERVATION=1 LV2_PATH="$(dirname "$bundle")"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.05; done
[ -s "$home/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$home/display")"
openbox >"$home/openbox.txt" 2>&1 &
pids+=($!)

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$home/jackd.txt" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
jack_lsp >/dev/null 2>&1 || { echo "the dummy JACK server did not start"; cat "$home/jackd.txt"; exit 1; }

settings="$home/.config/Pelvanore"
mkdir -p "$settings/BassPatches"
printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="eula-plugin" val="%s"/>\n  <VALUE name="patch" val="Default"/>\n</PROPERTIES>\n' \
    "$version" >"$settings/$product.settings"
cat >"$settings/BassPatches/001 _Machines.opatch" <<'PATCH'
<?xml version="1.0" encoding="UTF-8"?>

<patch>
  <midimachine1 value="Sustain"/>
  <midimachine2 value="Transposer"/>
  <midimachine3 value="Bassline"/>
  <midimachine4 value="Sustain"/>
</patch>
PATCH

jalv.gtk3 -n page "$uri" >"$home/jalv.txt" 2>&1 &
pids+=($!)

# The editor's window: the 1000 x 667 X window at the bottom of jalv's window (socket, plug, editor).
log="$settings/$product Log LV2.txt"
editor=""
for _ in $(seq 150); do
    if grep -qa "^<<" "$log" 2>/dev/null; then
        top=$(xdotool search --name "^$product\$" 2>/dev/null | head -n 1 || true)
        window="$top"
        while [ -n "$window" ]; do
            editor="$window"
            window=$(xwininfo -children -id "$editor" | awk -v size="${editorWidth}x${editorHeight}" '$0 ~ size { print $1; exit }')
        done
        [ -n "$editor" ] && [ "$editor" != "$top" ] && break
    fi
    sleep 0.1
done
[ -n "$editor" ] && [ "$editor" != "${top:-}" ] || { echo "jalv.gtk3 showed no editor"; cat "$home/jalv.txt"; exit 1; }
read -r editorX editorY < <(xwininfo -id "$editor" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }')
sleep 1

# "Create custom MIDI effects..." in the fourth list opens the script editor page.
xdotool mousemove $((editorX + listX)) $((editorY + listY + 3 * listStep)) click 1
sleep 1
xdotool type --delay 80 "Create"
sleep 0.3
xdotool key Return
sleep 1.5
xdotool mousemove 0 0
"$windowCheck" colour "$((editor))" "$screenshots/jalv-gtk-script-page-open.png" "$scriptListX" "$scriptListY" ffffff 4 ||
    { echo "\"Create\" in the fourth list did not open the script editor page"; exit 1; }

# A program change loads the numbered patch while the page is open.
/usr/bin/python3 "$sender" page:in midi:c0,01 wait:0.5
for _ in $(seq 50); do
    tr -d '\r' <"$log" | grep -qx "Load Patch: 001 _Machines" && break
    sleep 0.1
done
tr -d '\r' <"$log" | grep -qx "Load Patch: 001 _Machines" || { echo "the program change loaded no patch"; cat "$log"; exit 1; }

# The page's close button: the rack shows the patch's four machines.
xdotool mousemove $((editorX + closeX)) $((editorY + closeY)) click 1
sleep 1.5
xdotool mousemove 0 0
for machine in 0 1 2 3; do
    "$windowCheck" colour "$((editor))" "$screenshots/jalv-gtk-script-page-closed.png" "$faceSampleX" \
        $((listY + machine * listStep)) "$midiMachineColour" 20 ||
        { echo "MIDI FX $((machine + 1)) lost the patch's machine when the page closed"; exit 1; }
done

echo "jalv.gtk3: a patch loaded while the script editor page was open kept its four machines when the page closed"
