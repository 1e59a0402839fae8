#!/usr/bin/env bash
# Types into the editor in a host's window under a window manager: the LV2 bundle in jalv.gtk3
# (which embeds the editor through suil's X11-in-GTK3 socket) under openbox, on a display and a
# dummy JACK server of its own, with the terms accepted. A click on the first "MIDI FX" list opens
# its popup; "Arp" typed into its search and Return load the Arpeggiator, whose name
# then shows on the list's face in the MIDI machines' colour. A second click on the list and
# "Create" with Return open the script editor page on "My MIDI Machine.lua"; a click into its code,
# Ctrl+A and a typed top-level Print("hello") leave that one line in the code, and Apply leaves the
# short "hello" alone on the console's first line. Every click here makes openbox focus jalv's
# window and the editor's window take the focus back, so the later searches and the script editor
# are the ones that lose keys when the focus returns to the component focused before the click.
# Each step waits for what it shows (up to waitSeconds each) instead of a fixed time: the panel
# painted, the popup open (on a loaded machine a click that opened nothing comes again), the typed
# search shown, the list's face, the script page, the typed code, the console's line.
# Screenshots are kept in the screenshot folder.
# Skipped (exit 77) without Xvfb, openbox, jalv.gtk3, jackd or xdotool.
set -euo pipefail
source "$(dirname "$0")/jack_private_shm.sh" "$@"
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

# shellcheck source=jalv_gtk_session.sh
source "$(dirname "$0")/jalv_gtk_session.sh"

writeSettings
startJalvGtk keys

# search NAME TEXT: the first list's popup, TEXT typed into its search, and Return (choose).
search() { choose "jalv-gtk-$1" "$listX" "$listY" "$2"; }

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
