#!/usr/bin/env bash
# Starts the Standalone on the test display with the terms already accepted in its settings and
# clicks through the control panel's footer as a user would:
#  - "Interface" twice: four columns, then five with the set-up column, then four again (each
#    screenshot checked by the screenshot tool's panel and setup checks);
#  - "Help": the tour opens on its first page ("Page 1 of 15" readable), Right pages it (the picture
#    changes), Escape closes it (four columns again), and the settings file holds "help-visited" 2;
#  - "Preferences", then a drag of the font-size slider from its right end to its left end: the
#    settings file holds "numlines" 30.
# Screenshots are kept in the screenshot folder. Skipped (exit 77) without a display.
set -euo pipefail
screenshotTool="$5"
version="$6"

[ -x "$screenshotTool" ] || { echo "no screenshot tool at $screenshotTool"; exit 1; }

# shellcheck source=standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# The terms of this version are accepted already: the first start opens on the control panel.
writeSettings
startStandalone
awaitWindow
locateEditor

# A window just changed may not have painted yet: a few tries, a moment apart.
checkPanel() {
    local output
    for _ in 1 2 3 4 5; do
        if output="$("$screenshotTool" "$window" "$screenshots/$1" "$editorWidth" "$editorHeight" "$2" 2>&1)"; then
            echo "$output" | grep -E "^(ok|FAILED)" || true
            return 0
        fi
        sleep 0.5
    done
    echo "$output"
    return 1
}

waitForSetting() {
    for _ in $(seq 60); do
        grep -q "name=\"$1\" val=\"$2\"" "$pluginSettings" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "the settings file does not hold $1 = $2:"
    cat "$pluginSettings"
    return 1
}

# The footer's buttons (editor coordinates of their centres): the page starts 4 px down, the
# buttons 26 high at 1 in the footer, 82 wide.
interfaceX=45
preferencesX=127
helpX=955
footerButtonY=18

checkPanel standalone-panel-four-columns.png panel || { echo "the first start does not show the four-column panel"; exit 1; }

clickEditor "$interfaceX" "$footerButtonY"
checkPanel standalone-panel-setup-column.png setup || { echo "Interface did not open the set-up column"; exit 1; }

clickEditor "$interfaceX" "$footerButtonY"
checkPanel standalone-panel-four-columns-again.png panel || { echo "a second click on Interface did not close it"; exit 1; }

# The tour: its counter at the bottom centre, 39 high at 615.
clickEditor "$helpX" "$footerButtonY"
"$windowCheck" readable "$window" "$screenshots/standalone-help-first-page.png" \
    "$((editorLeft + 430))" "$((editorTop + 620))" 140 30 || { echo "Help did not open the tour"; exit 1; }
waitForSetting help-visited 2 || exit 1

xdotool key Right
sleep 0.5
"$windowCheck" readable "$window" "$screenshots/standalone-help-second-page.png" \
    "$((editorLeft + 430))" "$((editorTop + 620))" 140 30 || { echo "the tour's counter is gone after Right"; exit 1; }
if cmp -s "$screenshots/standalone-help-first-page.png" "$screenshots/standalone-help-second-page.png"; then
    echo "Right did not page the tour"; exit 1
fi

xdotool key Escape
sleep 0.5
checkPanel standalone-help-closed.png panel || { echo "Escape did not close the tour and the set-up column"; exit 1; }

# Preferences: the dialog 500 x 350 at (250, 158); its font-size slider's track runs from about
# 440 to 731 at 257, its thumb at the right end (25).
clickEditor "$preferencesX" "$footerButtonY"
"$windowCheck" readable "$window" "$screenshots/standalone-preferences.png" \
    "$((editorLeft + 400))" "$((editorTop + 165))" 200 35 || { echo "Preferences opened no dialog"; exit 1; }
grep -q 'name="numlines"' "$pluginSettings" && { echo "numlines was written before the drag"; exit 1; }

xdotool mousemove "$((x + editorLeft + 731))" "$((y + editorTop + 257))"
sleep 0.2
xdotool mousedown 1
for step in 1 2 3 4 5 6; do
    sleep 0.05
    xdotool mousemove "$((x + editorLeft + 731 - 55 * step))" "$((y + editorTop + 257))"
done
xdotool mouseup 1
xdotool mousemove 0 0
sleep 0.5
waitForSetting numlines 30 || exit 1
"$windowCheck" readable "$window" "$screenshots/standalone-font-size.png" \
    "$((editorLeft + 400))" "$((editorTop + 165))" 200 35 || { echo "the dialog is gone after the drag"; exit 1; }

echo "Interface, Help and Preferences work in the Standalone"
