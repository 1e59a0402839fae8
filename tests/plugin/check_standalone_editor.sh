#!/usr/bin/env bash
# Starts the Standalone on the test display and checks its window: it shows the 1000 x 667 editor
# inside the wrapper's frame, and dragging the frame's corner resizes the editor with its aspect
# ratio held at 1.5. A first start in a fresh home shows the terms page (its light ground, the
# agreement's text box and the accept button at their places); a click on "I Accept the Terms"
# stores the accepted version in the settings file, logs "Show EULA" and "Close EULA", and the
# editor then shows the control panel. Screenshots of the window (kept in the screenshot folder)
# before and after the drag must show the panel styled from the resource archive: the window
# colour as its ground, the footer's strip, four columns, and the footer's Interface button as the
# program paints it, its text in the archive's "bebas" face; a second start opens on it. The
# wrapper's own widgets stay usable beside the
# program's look and feel: "Options" is readable, a click on "Options" opens the wrapper's menu in
# the program's look with its items and separators at the look's fixed heights, its first item
# opens the settings dialog in JUCE's standard look with a readable "Mute audio input" switch, and
# Escape closes both.
# A first start hears its input: no muted-input bar, and the Standalone's own settings file, in
# $XDG_CONFIG_HOME/Pelvanore and nowhere in ~/.config itself, keeps that choice. A second start in
# a home whose settings keep the user's choice to mute the input shows the muted-input bar, with a
# readable "Settings..." button that opens the settings dialog. Skipped (exit 77) without a
# display.
set -euo pipefail
screenshotTool="$5"
notificationHeight=30        # the wrapper's muted-input bar above the editor, while the input is muted
standardDialogGround=323e44  # JUCE's standard (dark) look: window ground

[ -x "$screenshotTool" ] || { echo "no screenshot tool at $screenshotTool"; exit 1; }

# A home and display of its own, the Standalone started and stopped in them, its window found.
# shellcheck source=standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

pluginSettings="$settingsFolder/$title.settings"
acceptX=500  # "I Accept the Terms" in the editor: the page starts 4 px down, the button 200 x 25 at (400, 578)
acceptY=594

startStandalone
awaitWindow
read -r x y width height < <(geometry)
echo "window $window opened at ${width}x${height}+${x}+${y}"

# The wrapper adds a frame and a title bar around the editor; a first start hears its input, so
# the muted-input bar is not there.
frameWidth=$((width - editorWidth))
frameHeight=$((height - editorHeight))
if [ "$frameWidth" -lt 0 ] || [ "$frameWidth" -gt 40 ] || [ "$frameHeight" -lt 0 ] ||
   [ "$frameHeight" -gt $((120 - notificationHeight)) ]; then
    echo "a ${width}x${height} window does not hold a ${editorWidth}x${editorHeight} editor in a plausible frame"
    echo "without the muted-input bar: a first start must hear its input"
    exit 1
fi

# The Standalone's own settings: beside the plug-in's, holding the choice to hear the input.
[ -f "$standaloneSettings" ] || { echo "no Standalone settings at $standaloneSettings:"; find "$home" -type f; exit 1; }
grep -q 'name="shouldMuteInput" val="0"' "$standaloneSettings" ||
    { echo "the Standalone's settings do not keep the input heard:"; cat "$standaloneSettings"; exit 1; }
if find "$home/.config" -maxdepth 1 -type f | grep -q .; then
    echo "the Standalone wrote into the configuration folder itself:"; find "$home/.config" -maxdepth 1 -type f; exit 1
fi

# A window just mapped or resized may not have painted yet: a few tries, a moment apart.
checkScreenshot() {
    local output
    for _ in 1 2 3 4 5; do
        if output="$("$screenshotTool" "$window" "$@" 2>&1)"; then
            echo "$output"
            return 0
        fi
        sleep 0.5
    done
    echo "$output"
    return 1
}

# A fresh home: the terms page comes first.
checkScreenshot "$screenshots/standalone-terms-page.png" "$editorWidth" "$editorHeight" terms ||
    { echo "a first start does not show the terms page"; exit 1; }

# The editor sits at the bottom of the window, centred between the frame's sides.
border=$(( (width - editorWidth) / 2 ))
editorTop=$(( height - border - editorHeight ))
xdotool mousemove "$((x + border + acceptX))" "$((y + editorTop + acceptY))" click 1
for _ in $(seq 50); do
    grep -q 'name="eula-plugin"' "$pluginSettings" 2>/dev/null && break
    sleep 0.1
done
grep -q 'name="eula-plugin" val="[0-9]' "$pluginSettings" ||
    { echo "accepting the terms stored no version in $pluginSettings:"; cat "$pluginSettings" 2>/dev/null; exit 1; }
logFile="$(grep -l "Show EULA" "$settingsFolder/"*.txt 2>/dev/null | head -n 1 || true)"
[ -n "$logFile" ] || { echo "no log says Show EULA:"; ls "$settingsFolder"; exit 1; }
for _ in $(seq 20); do grep -q "Close EULA" "$logFile" && break; sleep 0.1; done
grep -q "Close EULA" "$logFile" || { echo "the log does not say Close EULA:"; cat "$logFile"; exit 1; }
echo "the terms were accepted: $(grep -o 'name="eula-plugin" val="[^"]*"' "$pluginSettings")"
xdotool mousemove 0 0

checkScreenshot "$screenshots/standalone-editor.png" "$editorWidth" "$editorHeight" panel ||
    { echo "after the terms the editor does not show the control panel in the program's style"; exit 1; }

# The settings dialog, just opened: in JUCE's standard look, its "Mute audio input" switch (at
# 35 % of the width, half an item down, 60 % wide and an item of 24 high) readable; Escape closes it.
checkSettingsDialog() {
    local dialog dialogWidth
    dialog="$(awaitWindowNamed '^Audio/MIDI Settings$')"
    [ -n "$dialog" ] || { echo "$1 opened no settings dialog"; exit 1; }
    sleep 0.5
    "$windowCheck" ground "$dialog" "$screenshots/standalone-settings-dialog.png" "$standardDialogGround" ||
        { echo "the settings dialog is not drawn in JUCE's standard look"; exit 1; }
    read -r _ _ dialogWidth _ < <(geometry "$dialog")
    "$windowCheck" readable "$dialog" "$screenshots/standalone-mute-switch.png" \
        $((dialogWidth * 35 / 100)) 12 $((dialogWidth * 60 / 100)) 24 ||
        { echo "the Mute audio input switch cannot be read"; exit 1; }
    xdotool key Escape
    awaitWindowGone '^Audio/MIDI Settings$' || { echo "Escape did not close the settings dialog"; exit 1; }
    xdotool mousemove 0 0
    sleep 0.3
}

# The wrapper's button where JUCE's Standalone window puts it: "Options" at (8, 6) in the title
# bar, 60 x 18.
"$windowCheck" readable "$window" "$screenshots/standalone-options-button.png" 8 6 60 18 ||
    { echo "the Options button cannot be read"; exit 1; }

xdotool mousemove "$((x + 38))" "$((y + 15))" click 1
menu="$(awaitWindowNamed '^menu$')"
[ -n "$menu" ] || { echo "a click on Options opened no menu"; exit 1; }
sleep 0.3
# Audio/MIDI Settings..., a separator, Save and Load, a separator, Reset.
"$windowCheck" menu "$menu" "$screenshots/standalone-options-menu.png" i-ii-i ||
    { echo "the Options menu is not drawn in the program's look"; exit 1; }
xdotool key Escape
awaitWindowGone '^menu$' || { echo "Escape did not close the Options menu"; exit 1; }

# The menu's first item (below the menu's border, 20 high) opens the settings dialog.
xdotool mousemove "$((x + 38))" "$((y + 15))" click 1
menu="$(awaitWindowNamed '^menu$')"
[ -n "$menu" ] || { echo "a second click on Options opened no menu"; exit 1; }
sleep 0.3
read -r menuX menuY _ _ < <(geometry "$menu")
xdotool mousemove "$((menuX + 30))" "$((menuY + 12))" click 1
checkSettingsDialog "the Options menu's Audio/MIDI Settings..."

# Drag the frame's bottom-right corner 100 pixels to the right, staying on the screen.
cornerX=$((x + width - 2))
cornerY=$((y + height - 2))
xdotool mousemove "$cornerX" "$cornerY"
sleep 0.2
xdotool mousedown 1
for step in 1 2 3 4 5; do
    sleep 0.1
    xdotool mousemove "$((cornerX + 20 * step))" "$cornerY"
done
sleep 0.1
xdotool mouseup 1
sleep 0.5

read -r _ _ newWidth newHeight < <(geometry)
newEditorWidth=$((newWidth - frameWidth))
newEditorHeight=$((newHeight - frameHeight))
echo "window resized to ${newWidth}x${newHeight}: editor ${newEditorWidth}x${newEditorHeight}"

[ "$newEditorWidth" -gt "$editorWidth" ] || { echo "the editor did not grow"; exit 1; }

# width = 1.5 x height, give or take the rounding of one pixel
difference=$((2 * newEditorWidth - 3 * newEditorHeight))
if [ "${difference#-}" -gt 3 ]; then
    echo "the editor's aspect ratio is not 1.5"
    exit 1
fi

checkScreenshot "$screenshots/standalone-editor-resized.png" "$newEditorWidth" "$newEditorHeight" panel ||
    { echo "the resized editor does not show the program's style"; exit 1; }

echo "the Standalone shows the styled editor and holds its aspect ratio at 1.5"

# A user who chose to mute the input keeps that choice: the muted-input bar shows, with its
# "Settings..." button (70 x 20 at the right of the bar, 5 pixels in) readable.
stopStandalone
sed -i 's/name="shouldMuteInput" val="0"/name="shouldMuteInput" val="1"/' "$standaloneSettings"
startStandalone
awaitWindow
read -r x y width height < <(geometry)
echo "with the input muted by the user's choice: window ${width}x${height}+${x}+${y}"

# The editor keeps its aspect ratio of 1.5: the height left above it is the bar's.
mutedEditorWidth=$((width - frameWidth))
mutedEditorHeight=$((mutedEditorWidth * 2 / 3))
bar=$((height - frameHeight - mutedEditorHeight))
if [ "$bar" -lt $((notificationHeight - 3)) ] || [ "$bar" -gt $((notificationHeight + 3)) ]; then
    echo "a ${width}x${height} window shows no muted-input bar above a ${mutedEditorWidth}x${mutedEditorHeight} editor"
    exit 1
fi

# The terms stay accepted: a second start opens on the control panel.
checkScreenshot "$screenshots/standalone-second-start.png" "$mutedEditorWidth" \
    "$((height - frameHeight - notificationHeight))" panel ||
    { echo "a second start does not open on the control panel"; exit 1; }

border=$(( (width - mutedEditorWidth) / 2 ))
notificationTop=$(( height - border - mutedEditorHeight - notificationHeight ))
settingsX=$(( border + mutedEditorWidth - 5 - 70 ))
settingsY=$(( notificationTop + 5 ))
"$windowCheck" readable "$window" "$screenshots/standalone-settings-button.png" "$settingsX" "$settingsY" 70 20 ||
    { echo "the Settings... button cannot be read"; exit 1; }

xdotool mousemove "$((x + settingsX + 35))" "$((y + settingsY + 10))" click 1
checkSettingsDialog "a click on Settings..."

grep -q 'name="shouldMuteInput" val="1"' "$standaloneSettings" ||
    { echo "the user's choice to mute the input was not kept:"; cat "$standaloneSettings"; exit 1; }

echo "a first start hears its input, and a later choice to mute it is kept"
