#!/usr/bin/env bash
# Starts the Standalone on the test display with the terms accepted, no standalone edition stored
# ("standalonepath64": the Standalone is its own) and one plug-in folder ("pluginFolders64") holding
# the product's own VST3 and LV2 bundles and the sine test instrument as VST3 and LV2, then clicks as
# a user would: "Plugins" in the footer opens the plug-in browser, "Scan (safe)" starts the scan
# with the Standalone's own executable, asking nothing.
# The scan console shows without its close button until the scan ends; the cache then holds the
# sine's VST3 and LV2 descriptions as instruments (the product's own plug-ins are skipped by every
# scan), and the browser's table lists what was found (screenshots in the screenshot folder).
# Before the scan, "Scan one file" opens its chooser at once (no question for the standalone
# edition); a Debian LV2 bundle (swh-lv2's u_law, chosen by its folder in the chooser) adds its one
# plug-in, which a notice names (and the log with its URI) and the tree's "LV2" then lists, its name
# stored whole.
# Skipped (exit 77) without a display.
set -euo pipefail
version="$5"
artefacts="$6"     # the product's VST3 and LV2 folders
testPlugins="$7"   # the hosted test plug-ins' artefacts

# shellcheck source=standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

pluginFolder="$home/plugins"
mkdir -p "$pluginFolder"
cp -r "$artefacts/VST3/$title.vst3" "$artefacts/LV2/$title.lv2" "$pluginFolder/"
cp -r "$testPlugins/good/VST3/Pelvanore Test Sine.vst3" "$testPlugins/good/LV2/Pelvanore Test Sine.lv2" "$pluginFolder/"

writeSettings "<VALUE name=\"pluginFolders64\" val=\"$pluginFolder\"/>"
cache="$settingsFolder/Plugins64"

startStandalone
awaitWindow
locateEditor

# The footer's "Plugins", then the browser's "Scan (safe)" (the page starts 4 px down).
clickEditor 209 18
"$windowCheck" readable "$window" "$screenshots/standalone-plugin-browser.png" \
    "$((editorLeft + 300))" "$((editorTop + 4))" 400 39 || { echo "Plugins opened no browser"; exit 1; }

# "Scan one file": type the bundle's folder into the chooser's file box (the chooser opens in it),
# then "Open" takes the folder itself.
lv2Bundle=/usr/lib/lv2/u_law-swh.lv2
[ -f "$lv2Bundle/manifest.ttl" ] || { echo "no $lv2Bundle (swh-lv2, installed by scripts/setup.sh)"; exit 1; }
clickEditor 436 66
awaitChooser '^Add Plugin$' || { echo "Scan one file opened no chooser"; exit 1; }
clickChooserFileBox
xdotool type --delay 20 "$lv2Bundle/"
xdotool key Return
sleep 0.5
"$windowCheck" readable "$chooser" "$screenshots/standalone-scan-one-file-chooser.png" 20 80 300 20 ||
    { echo "the chooser shows nothing in the bundle"; exit 1; }
clickChooserOpen
for _ in $(seq 100); do [ -n "$(ls "$cache"/LV2_*.txt 2>/dev/null)" ] && break; sleep 0.1; done
added="$(ls "$cache"/LV2_*.txt 2>/dev/null || true)"
[ "$(echo "$added" | grep -c .)" = 1 ] || { echo "Scan one file added no single LV2 plug-in:"; ls "$cache"; exit 1; }
grep -q 'name="&#956;-Law Compressor"' "$added" || { echo "the name did not arrive whole:"; cat "$added"; exit 1; }
# The notice says what was added (the log names it with its URI); a click beside it closes it.
for _ in $(seq 50); do grep -qF "Scan one file: added μ-Law Compressor (LV2), http://plugin.org.uk/swh-plugins/ulaw" "$log" 2>/dev/null && break; sleep 0.1; done
grep -qF "Scan one file: added μ-Law Compressor (LV2), http://plugin.org.uk/swh-plugins/ulaw" "$log" ||
    { echo "the log names no added plug-in:"; tail -5 "$log"; exit 1; }
sleep 0.5
"$windowCheck" readable "$window" "$screenshots/standalone-scan-one-file-added.png" \
    "$((editorLeft + 200))" "$((editorTop + 300))" 600 60 || { echo "no notice of the added plug-in"; exit 1; }
clickEditor 20 640
clickEditor 92 282
"$windowCheck" readable "$window" "$screenshots/standalone-scan-one-file-lv2.png" \
    "$((editorLeft + 300))" "$((editorTop + 110))" 250 20 || { echo "LV2 lists no plug-in"; exit 1; }
"$windowCheck" readable "$window" "$screenshots/standalone-scan-one-file-lv2-second-row.png" \
    "$((editorLeft + 300))" "$((editorTop + 130))" 250 20 && { echo "LV2 lists more than the one plug-in"; exit 1; }

clickEditor 196 66
"$windowCheck" readable "$window" "$screenshots/standalone-scan-console.png" \
    "$((editorLeft + 300))" "$((editorTop + 100))" 400 40 || { echo "the scan opened no console"; exit 1; }

# The scan ends when the cache replaces its staging folder with the descriptions it found.
cached() { grep -l "format=\"$1\"" "$cache"/*.txt 2>/dev/null | xargs -r grep -l "name=\"$2\"" | head -n 1; }
for _ in $(seq 900); do
    [ -n "$(cached VST3 "Pelvanore Test Sine")" ] && [ -n "$(cached LV2 "Pelvanore Test Sine")" ] &&
        [ ! -d "$cache.scan" ] && break
    sleep 0.1
done
for format in VST3 LV2; do
    file="$(cached "$format" "Pelvanore Test Sine")"
    [ -n "$file" ] || { echo "the cache holds no $format sine:"; ls "$cache"; exit 1; }
    grep -q 'isInstrument="1"' "$file" || { echo "$file does not describe an instrument"; exit 1; }
    # The product's own plug-ins are left out of every scan.
    [ -z "$(cached "$format" "$title")" ] || { echo "the cache lists the product's own $format plug-in"; exit 1; }
done
sleep 1
# The console's lines at the end of the scan.
"$windowCheck" readable "$window" "$screenshots/standalone-scan-console-done.png" \
    "$((editorLeft + 215))" "$((editorTop + 190))" 570 260 || { echo "the console shows no line"; exit 1; }

# The console's close button is back (its shade does not close on Escape): close the dialog; the
# table lists what was found. Then "VST3i" and "LV2i" in the tree each list the sine alone.
clickEditor 773 119
"$windowCheck" readable "$window" "$screenshots/standalone-plugin-browser-scanned.png" \
    "$((editorLeft + 258))" "$((editorTop + 110))" 738 120 || { echo "the table lists nothing"; exit 1; }

clickEditor 92 152
"$windowCheck" readable "$window" "$screenshots/standalone-plugin-browser-vst3i.png" \
    "$((editorLeft + 300))" "$((editorTop + 110))" 250 20 || { echo "VST3i lists no sine"; exit 1; }
"$windowCheck" readable "$window" "$screenshots/standalone-plugin-browser-vst3i-second-row.png" \
    "$((editorLeft + 300))" "$((editorTop + 130))" 250 20 && { echo "VST3i lists more than the sine"; exit 1; }

clickEditor 92 178
"$windowCheck" readable "$window" "$screenshots/standalone-plugin-browser-lv2i.png" \
    "$((editorLeft + 300))" "$((editorTop + 110))" 250 20 || { echo "LV2i lists no sine"; exit 1; }

echo "the plug-in browser scans in the Standalone"
