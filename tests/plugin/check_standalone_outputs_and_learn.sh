#!/usr/bin/env bash
# Starts the Standalone with the terms accepted in its settings and uses the MIDI interface, MIDI
# learn and the mixer as a user would:
#  - "Interface" opens the set-up column; the input channel list's popup, Down and Return choose
#    "Channel 1";
#  - "MIDI Learn" opens the learn overlay (the set-up column closes); a click over the instrument
#    gain knob arms its button ("Waiting for CC..", its ground green), BackSpace disarms it
#    ("Assign", its ground no longer green); the overlay's close button (below the mixer's knobs,
#    clear of "Help" and the CPU meter) closes it; opened again, Escape closes it;
#  - a drag turns the master gain knob to its end;
#  - the window's close button saves the Standalone's state, which then holds "master gain" 2,
#    and the settings hold "midiinputchannel" 1.
# Screenshots are kept in the screenshot folder. Skipped (exit 77) without a display or xdotool.
set -euo pipefail
version="$5"

# shellcheck source=standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

writeSettings

# Editor coordinates at u = 26 (the panel starts 4 down). The footer's "Interface" at (45, 18). With
# the set-up column, "MIDI Interface" at (4, 181): its channel list (70, 88, 119, 26), "MIDI Learn"
# (70, 120, 119, 26). Without it, "Instrument" at (502, 92) with its gain knob (143, 100, 39, 39);
# "Mixer" at (502, 237) with its master gain knob (400, 39, 52, 52), the lowest learn button; the
# overlay's close button half a unit below it at the right edge: (935, 341, 52, 52).
interfaceX=45 interfaceY=18
channelX=$((4 + 70 + 59)) channelY=$((4 + 181 + 88 + 13))
learnX=$((4 + 70 + 59)) learnY=$((4 + 181 + 120 + 13))
instrumentGainX=$((502 + 143 + 19)) instrumentGainY=$((4 + 92 + 100 + 19))
masterGainX=$((502 + 400 + 26)) masterGainY=$((4 + 237 + 39 + 26))
closeX=$((935 + 26)) closeY=$((4 + 237 + 39 + 52 + 13 + 26))

armedGround=003F00 # green at alpha 0x7f over the black around the knob

# The digest of the instrument gain knob's area, and whether it holds text (printing its ground).
knobDigest() {
    "$windowCheck" digest "$window" "$screenshots/$1" "$(windowX $((instrumentGainX - 19)))" \
        "$(windowY $((instrumentGainY - 19)))" 39 39
}
buttonText() {
    "$windowCheck" readable "$window" "$screenshots/$1" "$(windowX $((instrumentGainX - 19)))" \
        "$(windowY $((instrumentGainY - 19)))" 39 39
}

startStandalone
awaitEditor

clickAt "$interfaceX" "$interfaceY"
clickAt "$channelX" "$channelY"
"$windowCheck" readable "$window" "$screenshots/standalone-midi-channel-popup.png" "$(windowX 300)" \
    "$(windowY 150)" 400 300 || { echo "the channel list opened no popup"; exit 1; }
xdotool key Down Return
sleep 1
"$windowCheck" readable "$window" "$screenshots/standalone-midi-channel-chosen.png" "$(windowX $((channelX - 59)))" \
    "$(windowY $((channelY - 13)))" 119 26 || { echo "the channel list shows no text"; exit 1; }

clickAt "$learnX" "$learnY"
xdotool mousemove "$(screenX 500)" "$(screenY 660)"
sleep 0.5
knobDigest standalone-midi-learn-open.png >"$home/assign"
clickAt "$instrumentGainX" "$instrumentGainY"
xdotool mousemove "$(screenX 500)" "$(screenY 660)"
sleep 0.5
knobDigest standalone-midi-learn-waiting.png >"$home/waiting"
cmp -s "$home/assign" "$home/waiting" && { echo "a click did not arm the instrument gain's learn button"; exit 1; }
buttonText standalone-midi-learn-waiting-text.png >"$home/waiting-text" || { echo "the armed learn button shows no text"; exit 1; }
grep -q "ground $armedGround" "$home/waiting-text" || { echo "the armed learn button is not green"; exit 1; }

# Armed, the button's ground is green (0x7f alpha over the knob); BackSpace gives it back its plain
# face.
xdotool key BackSpace
sleep 0.5
knobDigest standalone-midi-learn-backspace.png >"$home/cleared"
cmp -s "$home/cleared" "$home/waiting" && { echo "BackSpace did not disarm the learn button"; exit 1; }
buttonText standalone-midi-learn-backspace-text.png >"$home/cleared-text" || { echo "the disarmed learn button shows no text"; exit 1; }
grep -q "ground $armedGround" "$home/cleared-text" && { echo "the learn button is still armed after BackSpace"; exit 1; }

clickAt "$closeX" "$closeY"
xdotool mousemove "$(screenX 500)" "$(screenY 660)"
sleep 0.5
knobDigest standalone-midi-learn-closed.png >"$home/closed"
cmp -s "$home/closed" "$home/assign" && { echo "the overlay's close button did not close it"; exit 1; }

# Opened again (the set-up column first), Escape closes it.
clickAt "$interfaceX" "$interfaceY"
clickAt "$learnX" "$learnY"
xdotool mousemove "$(screenX 500)" "$(screenY 660)"
sleep 0.5
knobDigest standalone-midi-learn-reopened.png >"$home/reopened"
cmp -s "$home/reopened" "$home/assign" || { echo "MIDI Learn did not open the overlay again"; exit 1; }
xdotool key Escape
sleep 0.5
knobDigest standalone-midi-learn-escape.png >"$home/escaped"
cmp -s "$home/escaped" "$home/assign" && { echo "Escape did not close the learn overlay"; exit 1; }

xdotool mousemove "$(screenX "$masterGainX")" "$(screenY "$masterGainY")"
sleep 0.2
xdotool mousedown 1
for step in $(seq 1 12); do
    sleep 0.05
    xdotool mousemove "$(screenX "$masterGainX")" "$(screenY $((masterGainY - 25 * step)))"
done
xdotool mouseup 1
xdotool mousemove "$(screenX 500)" "$(screenY 660)"
sleep 0.5
"$windowCheck" digest "$window" "$screenshots/standalone-master-gain-turned.png" "$(windowX 502)" \
    "$(windowY 237)" 494 98 >/dev/null

closeWindow

read -r _ masterGain < <(python3 "$(dirname "$0")/read_saved_state.py" "$standaloneSettings" master-gain)
echo "saved master gain $masterGain"
awk -v gain="$masterGain" 'BEGIN { exit !(gain == 2) }' || { echo "the saved master gain is not 2"; exit 1; }
grep -q 'name="midiinputchannel" val="1"' "$pluginSettings" \
    || { echo "the settings do not hold the input channel 1:"; cat "$pluginSettings"; exit 1; }

echo "the input channel, MIDI learn and the master gain work, and the state keeps them"
