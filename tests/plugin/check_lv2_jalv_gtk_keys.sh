#!/usr/bin/env bash
# Types into the editor in a host's window under a window manager: the LV2 bundle in jalv.gtk3
# (which embeds the editor through suil's X11-in-GTK3 socket) under openbox, on a display and a
# dummy JACK server of its own, with the terms accepted. A click on the first "MIDI FX" list opens
# its popup; typing "Arp" and Return loads the Arpeggiator, whose name then shows on the list's
# face in the MIDI machines' colour. A second click on the list and "Create" with Return open the
# script editor page on "My MIDI Machine.lua"; a click into its code, Ctrl+A and a typed top-level
# Print("hello"), then Apply, leave the short "hello" on the console's first line. Every click here
# makes openbox focus jalv's window and the editor's window take the focus back, so the later
# searches and the script editor are the ones that lose keys when the focus returns to the component
# focused before the click. Screenshots are kept in the screenshot folder.
# Skipped (exit 77) without Xvfb, openbox, jalv.gtk3, jackd or xdotool.
set -euo pipefail
source "$(dirname "$0")/jack_private_shm.sh" "$@"
bundle="$(realpath "$1")"
uri="$2"
product="$3"
screenshots="$4"
windowCheck="$5"
version="$6"
editorWidth=1000
editorHeight=667
listX=416            # the first "MIDI FX" list's face at the editor's size (u 26)
listY=230
faceSampleX=350      # left of the face's centred text
midiMachineColour=c37446 # ea8c55 shaded at the default contrast (each channel x 5 / 6)
scriptListX=900      # the script editor page: its white script list, Apply button, code and console
scriptListY=560
applyX=494
applyY=47
codeX=400
codeY=250
consoleLineY=483     # the console's first line holds about 16 pixels of text
consoleLineHeight=17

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

export HOME="$home" XDG_CONFIG_HOME="$home/.config" JACK_DEFAULT_SERVER="pelvanore-keys-$$" JACK_NO_AUDIO_RESERVATION=1
export LV2_PATH="$(dirname "$bundle")"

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

settings="$home/.config/Pelvanore"
mkdir -p "$settings"
printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="eula-plugin" val="%s"/>\n</PROPERTIES>\n' \
    "$version" >"$settings/$product.settings"

jalv.gtk3 -n keys "$uri" >"$home/jalv.txt" 2>&1 &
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

xdotool mousemove $((editorX + listX)) $((editorY + listY)) click 1
sleep 1
xdotool type --delay 80 "Arp"
sleep 0.3
xdotool key Return
sleep 1.5
xdotool mousemove 0 0
"$windowCheck" colour "$((editor))" "$screenshots/jalv-gtk-first-search.png" "$faceSampleX" "$listY" "$midiMachineColour" 20 ||
    { echo "typing \"Arp\" into the first list's search did not load the Arpeggiator"; exit 1; }


# The second search: "Create custom MIDI effects..." in the same list opens the script editor page.
xdotool mousemove $((editorX + listX)) $((editorY + listY)) click 1
sleep 1
xdotool type --delay 80 "Create"
sleep 0.3
xdotool key Return
sleep 1.5
xdotool mousemove 0 0
"$windowCheck" colour "$((editor))" "$screenshots/jalv-gtk-second-search.png" "$scriptListX" "$scriptListY" ffffff 4 ||
    { echo "typing \"Create\" into the second list search did not open the script editor page"; exit 1; }

# The script editor: a top-level Print in place of the template, then Apply.
xdotool mousemove $((editorX + codeX)) $((editorY + codeY)) click 1
sleep 0.5
xdotool key ctrl+a
xdotool type --delay 40 'Print("hello")'
sleep 0.3
xdotool mousemove $((editorX + applyX)) $((editorY + applyY)) click 1
xdotool mousemove 0 0
sleep 1
"$windowCheck" readable "$((editor))" "$screenshots/jalv-gtk-script-applied.png" 8 "$consoleLineY" 70 "$consoleLineHeight" ||
    { echo "the script typed into the script editor printed nothing on the console"; exit 1; }
if "$windowCheck" readable "$((editor))" "$screenshots/jalv-gtk-script-applied-right.png" 110 "$consoleLineY" 400 \
    "$consoleLineHeight" >/dev/null; then
    echo "the console's first line is longer than \"hello\" (the typed script did not arrive)"; exit 1
fi

echo "jalv.gtk3 under openbox: both list searches and the script editor took the typed keys"
