#!/usr/bin/env bash
# Starts the Standalone on the test display with the terms accepted and the help tour opened once
# ("help-visited" 2) in its settings, and checks the control panel's corners as a user sees them:
#  - the hint box shows the version (and the product page's link) while the mouse rests elsewhere,
#    and another text (the button's tooltip) while it is over the footer's "Interface" button;
#  - a click on "Interface" opens the set-up column, whose "Host Information" shows the host and
#    the instance in readable text;
#  - the CPU area shows its "CPU" label.
# Screenshots are kept in the screenshot folder. Skipped (exit 77) without a display.
set -euo pipefail
version="$5"

# shellcheck source=standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

writeSettings '<VALUE name="help-visited" val="2"/>'

startStandalone
awaitEditor
focusWindow

# Editor points: the page starts 4 px down; the hint box (253, 52, 494, 36) of the panel, the CPU
# area (747, 0, 253, 62) with its label at (89, 34, 78, 26) in it, "Interface" at (45, 18).
hintX=253 hintY=56 hintWidth=494 hintHeight=36
interfaceX=45 interfaceY=18

digest() { "$windowCheck" digest "$window" "$screenshots/$1" "$(windowX "$hintX")" "$(windowY "$hintY")" "$hintWidth" "$hintHeight"; }

xdotool mousemove "$(screenX 500)" "$(screenY 400)"
sleep 0.6
"$windowCheck" readable "$window" "$screenshots/standalone-hint-version.png" \
    "$(windowX "$hintX")" "$(windowY "$hintY")" "$hintWidth" "$hintHeight" || { echo "the hint box shows no version"; exit 1; }
resting="$(digest standalone-hint-version.png)"

"$windowCheck" readable "$window" "$screenshots/standalone-cpu-area.png" \
    "$(windowX $((747 + 89)))" "$(windowY $((4 + 34)))" 78 26 || { echo "the CPU area has no label"; exit 1; }

xdotool mousemove "$(screenX "$interfaceX")" "$(screenY "$interfaceY")"
sleep 0.6
"$windowCheck" readable "$window" "$screenshots/standalone-hint-interface.png" \
    "$(windowX "$hintX")" "$(windowY "$hintY")" "$hintWidth" "$hintHeight" || { echo "the hint box is empty over Interface"; exit 1; }
hovering="$(digest standalone-hint-interface.png)"
[ "$resting" != "$hovering" ] || { echo "the hint box did not change over Interface"; exit 1; }

# The set-up column: "Host Information" at the top of the first column, 195 wide; the host and
# instance lines from 8 px below its top.
clickAt "$interfaceX" "$interfaceY"
xdotool mousemove "$(screenX 500)" "$(screenY 400)"
sleep 0.6
"$windowCheck" readable "$window" "$screenshots/standalone-host-information.png" \
    "$(windowX 34)" "$(windowY 44)" 160 52 || { echo "Interface did not show the host information"; exit 1; }
echo "ok: the hint box follows the mouse and the host information shows"
