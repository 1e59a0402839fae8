#!/usr/bin/env bash
# Starts the Standalone under openbox where no program opens folders or web pages (its PATH holds
# no desktop opener) and the update check cannot reach its server, and clicks what would open one:
# "Preferences", then "Dunmerro data folder" and "Dunmerro log", each of which shows an "Error" box
# naming the folder that could not be opened; then the footer's "Check for update", which shows a box
# saying that the download page could not be opened. "OK" closes each box. Screenshots of each box
# are kept in the screenshot folder. Skipped (exit 77) without Xvfb, openbox or xdotool.
set -euo pipefail
standalone="$1"
title="$2"
screenshots="$3"
windowCheck="$4"
version="$5"
editorWidth=1000
editorHeight=667
windowManager=openbox

# shellcheck source=standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# Editor points at u = 26: the footer's "Preferences" (127, 18) and "Check for update" (851, 18);
# in the Preferences dialog (500 x 350 at (250, 158)) "Dunmerro data folder" (668, 405), "Dunmerro
# log" (668, 435) and the round close button (723, 183). A box is centred: its ground (c8c8c8) at
# (200, 310), its text line (180, 322, 640, 24), its "OK" (499, 378).
preferencesX=127 updateX=851 footerY=18
dataFolderX=668 dataFolderY=405
logX=668 logY=435
closeX=723 closeY=183
boxColour=c8c8c8

# Waits (bounded) until the command succeeds.
await() {
    for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done
    return 1
}

boxShown() { "$windowCheck" colour "$window" "$screenshots/$1" "$(windowX 200)" "$(windowY 310)" "$boxColour" 8 >/dev/null; }
boxGone() { ! boxShown "$1"; }

# Clicks at ($1, $2), expects a box whose text line reads (screenshot $3), and closes it with "OK".
expectBox() {
    clickAt "$1" "$2"
    xdotool mousemove 0 0
    await boxShown "$3" || { echo "$4 showed no box"; exit 1; }
    "$windowCheck" readable "$window" "$screenshots/$3" "$(windowX 180)" "$(windowY 322)" 640 24 >/dev/null ||
        { echo "the box after $4 says nothing"; exit 1; }
    clickAt 499 378
    await boxGone "${3%.png}-closed.png" || { echo "OK left the box after $4 open"; exit 1; }
}

# No desktop opener on the Standalone's PATH: nothing can open a folder or a page.
mkdir -p "$home/no-opener"
writeSettings
PATH="$home/no-opener" startStandalone
awaitEditor
awaitStartUpPatch Rhodes
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowactivate "$window" 2>/dev/null || true

clickAt "$preferencesX" "$footerY"
"$windowCheck" readable "$window" "$screenshots/standalone-launch-preferences.png" \
    "$(windowX 400)" "$(windowY 165)" 200 35 >/dev/null || { echo "Preferences opened no dialog"; exit 1; }
expectBox "$dataFolderX" "$dataFolderY" standalone-launch-data-folder.png "Dunmerro data folder"
expectBox "$logX" "$logY" standalone-launch-log.png "Dunmerro log"
clickAt "$closeX" "$closeY"

# The update check failed (its server is a closed port): the footer offers "Check for update",
# whose page cannot be opened either.
expectBox "$updateX" "$footerY" standalone-launch-check-for-update.png "Check for update"

echo "ok: Dunmerro data folder, Dunmerro log and Check for update each say in a box what could not be opened"
