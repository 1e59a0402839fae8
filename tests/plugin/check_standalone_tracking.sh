#!/usr/bin/env bash
# Starts the Standalone with the terms accepted in its settings and uses the sections that shape
# the MIDI as a user would:
#  - a click on the tracking type list (the bass edition offers only "Monophonic") shows the
#    notice "Only Monophonic for Bass" over the list's popup (screenshot, text readable);
#  - a drag turns the velocity gain knob up (the knob's pixels change);
#  - the legato list's popup, two rows down and Return, chooses a legato time;
#  - the window's close button saves the Standalone's state, which then holds the new
#    "velocity gain" (above its default 0.5) and a "legato" above 0.
# Screenshots are kept in the screenshot folder. Skipped (exit 77) without a display or xdotool.
set -euo pipefail
version="$5"

# shellcheck source=standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

writeSettings

# Editor coordinates at u = 26: the panel starts 4 down; tracking at (4, 121), its type list
# (88, 23, 151, 26); velocity at (253, 92), its gain knob (30, 70, 39, 39); articulation at
# (4, 236), its legato list (88, 6, 151, 26) in the bass edition.
typeX=167 typeY=161
gainX=$((253 + 30 + 33)) gainY=$((4 + 92 + 70 + 19))
legatoX=167 legatoY=$((4 + 236 + 6 + 13))

startStandalone
awaitEditor

"$windowCheck" digest "$window" "$screenshots/standalone-tracking-start.png" "$(windowX $((gainX - 33)))" \
    "$(windowY $((gainY - 19)))" 67 39 >"$home/knob-before"

clickAt "$typeX" "$typeY"
sleep 0.5
"$windowCheck" readable "$window" "$screenshots/standalone-tracking-type-notice.png" "$(windowX 300)" \
    "$(windowY 250)" 400 170 || { echo "a click on the type list showed no notice"; exit 1; }
xdotool key Escape
sleep 0.3
xdotool key Escape
sleep 0.5

xdotool mousemove "$(screenX "$gainX")" "$(screenY "$gainY")"
sleep 0.2
xdotool mousedown 1
for step in 1 2 3 4 5 6; do
    sleep 0.05
    xdotool mousemove "$(screenX "$gainX")" "$(screenY $((gainY - 8 * step)))"
done
xdotool mouseup 1
xdotool mousemove "$(screenX 500)" "$(screenY 640)"
sleep 0.5
"$windowCheck" digest "$window" "$screenshots/standalone-tracking-gain-turned.png" "$(windowX $((gainX - 33)))" \
    "$(windowY $((gainY - 19)))" 67 39 >"$home/knob-after"
cmp -s "$home/knob-before" "$home/knob-after" && { echo "the drag did not turn the velocity gain knob"; exit 1; }

clickAt "$legatoX" "$legatoY"
"$windowCheck" readable "$window" "$screenshots/standalone-tracking-legato-popup.png" "$(windowX 300)" \
    "$(windowY 150)" 400 300 || { echo "the legato list opened no popup"; exit 1; }
xdotool key Down Down Return
sleep 1
"$windowCheck" readable "$window" "$screenshots/standalone-tracking-legato-chosen.png" "$(windowX 92)" \
    "$(windowY 246)" 151 26 || { echo "the legato list shows no text"; exit 1; }

closeWindow

read -r _ gain < <(python3 "$(dirname "$0")/read_saved_state.py" "$standaloneSettings" velocity-gain)
read -r _ legato < <(python3 "$(dirname "$0")/read_saved_state.py" "$standaloneSettings" legato)
echo "saved velocity gain $gain legato $legato"
awk -v gain="$gain" 'BEGIN { exit !(gain > 0.5) }' || { echo "the saved velocity gain did not move up from 0.5"; exit 1; }
awk -v legato="$legato" 'BEGIN { exit !(legato > 0) }' || { echo "the saved state holds no legato time"; exit 1; }

echo "the tracking notice, the velocity gain knob and the legato list work, and the state keeps them"
