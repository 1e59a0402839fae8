#!/usr/bin/env bash
# Types into the editor in a host's window under a window manager: the LV2 bundle in jalv.gtk3
# (which embeds the editor through suil's X11-in-GTK3 socket) under openbox, on a display and a
# dummy JACK server of its own, with the terms accepted. A click on the first "MIDI FX" list opens
# its popup; typing "Arp" leaves the popup's one match and Return loads the Arpeggiator, whose name
# then shows on the list's face in the MIDI machines' colour. A second click on the list and
# "Create" with Return open the script editor page on "My MIDI Machine.lua"; a click into its code,
# Ctrl+A and a typed top-level Print("hello") leave that one line in the code, and Apply leaves the
# short "hello" alone on the console's first line. Every click here makes openbox focus jalv's
# window and the editor's window take the focus back, so the later searches and the script editor
# are the ones that lose keys when the focus returns to the component focused before the click.
# Each step waits for what it shows (up to waitSeconds each) instead of a fixed time: the panel
# painted, the popup open (on a loaded machine a click that opened nothing comes again), the typed
# search's one match, the list's face, the script page, the typed code, the console's line.
# Screenshots are kept in the screenshot folder.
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
helloWidth=34        # "hello" on the console, from x 8; "Running..." reaches further
codeLeft=40          # the code below its first line: white once the code is one line
codeTop=80
codeWidth=740
codeHeight=390
footerX=500          # the control panel's footer, painted in its ground
footerY=20
footerGround=303030
popupCornerX=270     # inside the open popup's top left corner: its ground
popupCornerY=215
popupGround=3c3c3c
popupX=300           # the popup's second row: its ground once a search leaves one match
popupSecondRowY=320
waitSeconds=10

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

# awaitColour NAME X Y RRGGBB TOLERANCE [SECONDS]: waits until the editor's pixel has the colour
# (waitSeconds at most), keeping the screenshot as NAME.png; false, with the last check's line,
# when it never did.
awaitColour() {
    local tries=$((${6:-$waitSeconds} * 10))
    for _ in $(seq "$tries"); do
        "$windowCheck" colour "$((editor))" "$screenshots/$1.png" "$2" "$3" "$4" "$5" >/dev/null && return 0
        sleep 0.1
    done
    "$windowCheck" colour "$((editor))" "$screenshots/$1.png" "$2" "$3" "$4" "$5"
    return 1
}

# awaitCheck SECONDS CHECK...: waits until the shell command CHECK passes (SECONDS at most).
awaitCheck() {
    local seconds="$1"
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

clickEditor() { xdotool mousemove $((editorX + $1)) $((editorY + $2)) click 1; }

# search NAME TEXT: a click on the first list opens its popup (again when a click opened nothing),
# the typed TEXT leaves one match, and Return takes it.
search() {
    local attempt
    for attempt in 1 2 3; do
        clickEditor "$listX" "$listY"
        awaitColour "jalv-gtk-$1-popup" "$popupCornerX" "$popupCornerY" "$popupGround" 4 3 >/dev/null && break
        [ "$attempt" -lt 3 ] || { echo "a click on the list opened no popup"; return 1; }
    done
    xdotool type --delay 80 "$2"
    awaitColour "jalv-gtk-$1-typed" "$popupX" "$popupSecondRowY" "$popupGround" 4 ||
        { echo "typing \"$2\" into the popup's search left more than its one match"; return 1; }
    xdotool key Return
    xdotool mousemove 0 0
}

awaitColour jalv-gtk-panel "$footerX" "$footerY" "$footerGround" 4 || { echo "the editor showed no control panel"; exit 1; }

search first Arp || exit 1
awaitColour jalv-gtk-first-search "$faceSampleX" "$listY" "$midiMachineColour" 20 ||
    { echo "typing \"Arp\" into the first list's search did not load the Arpeggiator"; exit 1; }

# The second search: "Create custom MIDI effects..." in the same list opens the script editor page.
search second Create || exit 1
awaitColour jalv-gtk-second-search "$scriptListX" "$scriptListY" ffffff 4 ||
    { echo "typing \"Create\" into the second list search did not open the script editor page"; exit 1; }

# The script editor: a top-level Print in place of the template, then Apply.
codeIsOneLine() {
    [ "$("$windowCheck" count "$((editor))" "$screenshots/jalv-gtk-script-typed.png" "$codeLeft" "$codeTop" \
        "$codeWidth" "$codeHeight" ffffff 0)" -eq $((codeWidth * codeHeight)) ]
}
for attempt in 1 2 3; do
    clickEditor "$codeX" "$codeY"
    xdotool key ctrl+a
    xdotool type --delay 40 'Print("hello")'
    awaitCheck 3 codeIsOneLine && break
    [ "$attempt" -lt 3 ] || { echo "the typed script did not replace the template"; exit 1; }
done

consoleSaysHello() {
    "$windowCheck" readable "$((editor))" "$screenshots/jalv-gtk-script-applied.png" 8 "$consoleLineY" "$helloWidth" \
        "$consoleLineHeight" >/dev/null &&
        ! "$windowCheck" readable "$((editor))" "$screenshots/jalv-gtk-script-applied-right.png" $((8 + helloWidth + 4)) \
            "$consoleLineY" 400 "$consoleLineHeight" >/dev/null
}
for attempt in 1 2 3; do
    clickEditor "$applyX" "$applyY"
    xdotool mousemove 0 0
    awaitCheck 3 consoleSaysHello && break
    [ "$attempt" -lt 3 ] || { echo "the script typed into the script editor did not print \"hello\" alone on the console"; exit 1; }
done

echo "jalv.gtk3 under openbox: both list searches and the script editor took the typed keys"
