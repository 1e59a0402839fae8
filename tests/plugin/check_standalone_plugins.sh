#!/usr/bin/env bash
# Starts the Standalone on the test display with the terms accepted, the Standalone itself named as
# the standalone edition ("standalonepath64") and one plug-in folder ("pluginFolders64") holding the
# product's own VST3 and LV2 bundles and the sine test instrument as VST3 and LV2, then clicks as a
# user would: "Plugins" in the footer opens the plug-in browser, "Scan (safe)" starts the scan.
# The scan console shows without its close button until the scan ends; the cache then holds the
# product's and the sine's description files, and the browser's table lists them (screenshots in
# the screenshot folder). Skipped (exit 77) without a display.
set -euo pipefail
standalone="$1"
title="$2"
screenshots="$3"
windowCheck="$4"
version="$5"
artefacts="$6"     # the product's VST3 and LV2 folders
testPlugins="$7"   # the hosted test plug-ins' artefacts
editorWidth=1000
editorHeight=667

[ -x "$standalone" ] || { echo "no Standalone at $standalone"; exit 1; }
[ -x "$windowCheck" ] || { echo "no window check at $windowCheck"; exit 1; }
command -v xdotool >/dev/null 2>&1 || { echo "needs xdotool: skipped"; exit 77; }

# shellcheck source=standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

pluginFolder="$home/plugins"
mkdir -p "$pluginFolder"
cp -r "$artefacts/VST3/$title.vst3" "$artefacts/LV2/$title.lv2" "$pluginFolder/"
cp -r "$testPlugins/good/VST3/Pelvanore Test Sine.vst3" "$testPlugins/good/LV2/Pelvanore Test Sine.lv2" "$pluginFolder/"

settingsFolder="$home/.config/Pelvanore"
pluginSettings="$settingsFolder/$title.settings"
cache="$settingsFolder/Plugins64"
mkdir -p "$settingsFolder"
cat >"$pluginSettings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="eula-plugin" val="$version"/>
  <VALUE name="standalonepath64" val="$standalone"/>
  <VALUE name="pluginFolders64" val="$pluginFolder"/>
</PROPERTIES>
SETTINGS

startStandalone
awaitWindow
read -r x y width height < <(geometry)
border=$(( (width - editorWidth) / 2 ))
editorLeft=$border
editorTop=$(( height - border - editorHeight ))

clickEditor() {
    xdotool mousemove "$((x + editorLeft + $1))" "$((y + editorTop + $2))" click 1
    sleep 0.5
    xdotool mousemove 0 0
    sleep 0.3
}

# The footer's "Plugins", then the browser's "Scan (safe)" (the page starts 4 px down).
clickEditor 209 18
"$windowCheck" readable "$window" "$screenshots/standalone-plugin-browser.png" \
    "$((editorLeft + 300))" "$((editorTop + 4))" 400 39 || { echo "Plugins opened no browser"; exit 1; }

clickEditor 196 66
"$windowCheck" readable "$window" "$screenshots/standalone-scan-console.png" \
    "$((editorLeft + 300))" "$((editorTop + 100))" 400 40 || { echo "the scan opened no console"; exit 1; }

# The scan ends when the cache replaces its staging folder.
for _ in $(seq 900); do
    [ -d "$cache" ] && [ ! -d "$cache.scan" ] && break
    sleep 0.1
done
[ -d "$cache" ] && [ ! -d "$cache.scan" ] || { echo "the scan did not finish"; ls -la "$settingsFolder"; exit 1; }
sleep 1

for expected in "VST3_$title" "LV2_$title" "VST3_PelvanoreTestSine" "LV2_PelvanoreTestSine"; do
    ls "$cache" | grep -q "^$expected" || { echo "the cache holds no $expected:"; ls "$cache"; exit 1; }
done

# The console's close button is back: close the dialog, then the table lists what was found.
xdotool key Escape
sleep 0.5
"$windowCheck" readable "$window" "$screenshots/standalone-plugin-browser-scanned.png" \
    "$((editorLeft + 258))" "$((editorTop + 110))" 738 120 || { echo "the table lists nothing"; exit 1; }

echo "the plug-in browser scans in the Standalone"
