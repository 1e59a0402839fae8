#!/usr/bin/env bash
# "Scan one file" adds plug-ins that play wherever their files lie, as a user meets them in the
# Standalone under openbox with a fresh home and no plug-in folders: copies of the test gain effect's
# LV2 bundle and of the test sine's VST3 bundle in a folder of the home that nothing searches, each
# added through PLUGINS -> SCAN ONE FILE (the LV2 bundle by its manifest.ttl, the VST3 bundle by its
# folder). Each is then chosen from its slot's list (the amp slot, the instrument slot) and takes
# the slot (its face in the slot group's colour; no failed load in the log); the Standalone closed
# by its title bar and started again restores both; the renderer with the same home plays both
# (--slot ... --audio, not silent).
# A copy of Debian mda-lv2's bundle whose Overdrive alone is new ("Outside Drive"): only that one is
# taken from the copy; the bundle's other plug-ins, which the plug-in folders hold, keep their cache
# entries, and a render with Outside Drive beside MDA Overdrive finds no plug-in twice.
# A copy of the gain effect's bundle under a URI its library does not hold is refused: nothing is
# added, and the log names the URI and why; so are copies whose manifest cannot be read (the box
# says where), whose library is missing (named) or is no library (the loader's reason).
# The program's own plug-ins are never added: the build's own VST3 and LV2 bundles, copies of the
# test plug-ins named for the other edition, and a copy of the own VST3 bundle under another name
# (its module renamed too), are each refused with a box that says why, the Standalone still running
# and nothing of the copy run (no log of its own, the settings as they were). The gain effect's bundle
# updated in place (its library renamed in a new manifest, a file added) still plays at the next
# start, through a view of the bundle as it is now, the view of the old bundle gone. Once the gain
# effect's bundle is gone, choosing it again fails with a notice that names it, and the log says so
# too. PLUGIN FOLDERS -> ADD FOLDER opens in the home. A cache entry of the program's own LV2
# plug-in and a patch naming it: the patch loads without it, and the log says why.
# Screenshots in the screenshot folder. Skipped (exit 77) without Xvfb, openbox or xdotool.
set -euo pipefail
renderer="$5"
version="$6"
testPlugins="$7" # the hosted test plug-ins' artefacts
input="$8"       # a recording the renderer plays
windowManager=openbox

[ -x "$renderer" ] || { echo "no renderer at $renderer"; exit 1; }
[ -d "$testPlugins/good/LV2" ] || { echo "no test plug-ins in $testPlugins/good"; exit 1; }

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# Editor points at u = 26: the footer's "Plugins" (209, 18); the browser's "Scan one file" (436, 66)
# and its close button (975, 22); a point beside a notice, which closes it (20, 640); the "Bass"
# section's first "Amp/FX" list (the amp slot) at (914, 117), its face (840, 104, 150, 26); the
# "Instrument" section's "Instrument" list (665, 147), its face (594, 134, 146, 26). A face takes
# its slot group's colour once the slot holds a module. The browser's "Plugin Folders" (568, 66),
# whose dialog has "Add Folder" at (304, 432) and "Save" at (692, 432).
pluginsX=209 pluginsY=18
pluginFoldersX=568 pluginFoldersY=66
addFolderX=304 addFolderY=432
saveFoldersX=692 saveFoldersY=432
scanOneFileX=436 scanOneFileY=66
browserCloseX=975 browserCloseY=22
ampListX=914 ampListY=117
instrumentListX=665 instrumentListY=147
ampFace=(840 104 150 26) ampFaceColour=1c529f
instrumentFace=(594 134 146 26) instrumentFaceColour=a53f43
gain="Pelvanore Test Gain (LV2)"
sine="Pelvanore Test Sine (VST3)"
uriPrefix="https://pelvanore.example/tests/"

# The copies, in a folder no format searches.
elsewhere="$home/elsewhere"
mkdir -p "$elsewhere/vst3"
cp -r "$testPlugins/good/LV2/Pelvanore Test Gain.lv2" "$elsewhere/Copied Gain.lv2"
cp -r "$testPlugins/good/VST3/Pelvanore Test Sine.vst3" "$elsewhere/vst3/"
cp -r "$testPlugins/good/LV2/Pelvanore Test Gain.lv2" "$elsewhere/Renamed.lv2"
sed -i "s|${uriPrefix}Tgan|${uriPrefix}Renamed|g" "$elsewhere/Renamed.lv2/"*.ttl
# Three bundles that cannot be added, each for a reason of its own: a manifest that cannot be read
# (a line of no Turtle inserted), a library that is missing, and a file in the library's place
# that the loader refuses.
for broken in Garbled Gone Corrupt; do
    cp -r "$testPlugins/good/LV2/Pelvanore Test Gain.lv2" "$elsewhere/$broken.lv2"
    sed -i "s|${uriPrefix}Tgan|${uriPrefix}$broken|g" "$elsewhere/$broken.lv2/"*.ttl
done
sed -i '8i this is { no turtle' "$elsewhere/Garbled.lv2/manifest.ttl"
rm "$elsewhere/Gone.lv2/libPelvanore Test Gain.so"
printf "no library %.0s" $(seq 200) >"$elsewhere/Corrupt.lv2/libPelvanore Test Gain.so"
# A copy of the installed mda-lv2 bundle whose Overdrive alone is new: renamed "Outside Drive" under
# a URI of its own (its library's too, a byte changed), the bundle's other plug-ins as installed.
[ -f /usr/lib/lv2/mda.lv2/Overdrive.ttl ] || { echo "no mda-lv2 (scripts/setup.sh installs it)"; exit 1; }
mdaUri="http://drobilla.net/plugins/mda/"
outside="Outside Drive (LV2)"
cp -r /usr/lib/lv2/mda.lv2 "$elsewhere/outdrive.lv2"
sed -i "s|mda/Overdrive|mda/OverdrivZ|" "$elsewhere/outdrive.lv2/Overdrive.so"
sed -i -e 's|^mda:Overdrive$|mda:OverdrivZ|' -e 's|doap:name "MDA Overdrive"|doap:name "Outside Drive"|' \
    "$elsewhere/outdrive.lv2/manifest.ttl" "$elsewhere/outdrive.lv2/Overdrive.ttl"

# The program's own plug-ins: the build's bundles, and copies of the test plug-ins named for the
# other edition.
artefacts="$(dirname "$(dirname "$standalone")")"
otherEdition=Corvella
[ "$title" != Corvella ] || otherEdition=Dunmerro
ownVst3="$artefacts/VST3/$title.vst3"
ownLv2="$artefacts/LV2/$title.lv2"
[ -d "$ownVst3" ] && [ -d "$ownLv2" ] || { echo "no VST3 and LV2 bundles beside the Standalone in $artefacts"; exit 1; }
cp -r "$testPlugins/good/VST3/Pelvanore Test Sine.vst3" "$elsewhere/vst3/$otherEdition.vst3"
cp -r "$testPlugins/good/LV2/Pelvanore Test Gain.lv2" "$elsewhere/$otherEdition.lv2"
# A copy of the build's own VST3 bundle under a name that says nothing, its module renamed too:
# known by the program's identity its module carries, before anything loads it, here or in a child.
cp -r "$ownVst3" "$elsewhere/vst3/Bass Tool.vst3"
mv "$elsewhere/vst3/Bass Tool.vst3/Contents/x86_64-linux/$title.so" "$elsewhere/vst3/Bass Tool.vst3/Contents/x86_64-linux/Bass Tool.so"

writeSettings '<VALUE name="patch" val="Default"/>'
cache="$settingsFolder/Plugins64"
# MDA Overdrive's and MDA Delay's entries as a scan of the plug-in folders wrote them (a scan of
# the whole bundle takes long): the copy's add must keep MDA Delay's, a plug-in of the copy too.
mkdir -p "$cache"
cat >"$cache/LV2_MDAOverdrive.txt" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PLUGIN name="MDA Overdrive" format="LV2" category="Distortion Plugin" manufacturer="David Robillard"
        version="" file="${mdaUri}Overdrive" uniqueId="12b98fed" isInstrument="0" numInputs="2" numOutputs="2"
        isShell="0" hasARAExtension="0" uid="12b98fed"/>
EOF
cat >"$cache/LV2_MDADelay.txt" <<EOF
<?xml version="1.0" encoding="UTF-8"?>

<PLUGIN name="MDA Delay" format="LV2" category="Delay Plugin" manufacturer="David Robillard"
        version="" file="${mdaUri}Delay" uniqueId="6cc8fbbb" isInstrument="0" numInputs="2" numOutputs="2"
        isShell="0" hasARAExtension="0" uid="6cc8fbbb"/>
EOF
delayEntry="$(md5sum <"$cache/LV2_MDADelay.txt")"

# grep reads the whole log: ended early (-q), it would leave tr a SIGPIPE that fails the pipe (pipefail).
logSays() { tr -d '\r' <"$log" 2>/dev/null | grep -F -- "$1" >/dev/null; }
expectNoFailedLoad() { ! logSays "Could not load" || { echo "a load failed:"; grep -a "Could not load" "$log"; exit 1; }; }

# faceHolds NAME X Y WIDTH HEIGHT COLOUR: the list face is in its slot group's colour.
faceHolds() {
    local count
    count="$("$windowCheck" count "$window" "$screenshots/$1" "$(windowX "$2")" "$(windowY "$3")" "$4" "$5" "$6" 24)" ||
        return 1
    [ "$count" -gt 1000 ]
}

# addOneFile PATH SHOT: "Scan one file", PATH typed into the chooser's file box (a folder: opened,
# then taken itself by "Open"), "Open"; the notice is kept as SHOT, then closed.
addOneFile() {
    local path="$1" shot="$2" lines
    lines="$(wc -l <"$log")"
    clickAt "$scanOneFileX" "$scanOneFileY"
    awaitChooser '^Add Plugin$' || { echo "Scan one file opened no chooser"; exit 1; }
    clickChooserFileBox
    if [ -d "$path" ]; then
        xdotool type --delay 20 "$path/"
        xdotool key Return
        sleep 0.5
    else
        xdotool type --delay 20 "$path"
    fi
    clickChooserOpen
    # The add has ended once the log says what it added or refused (not only that it examines).
    for _ in $(seq 300); do
        tail -n +"$((lines + 1))" "$log" | grep -qE "^Scan one file: (added|could not add|[0-9]+ plug-in)" && break
        kill -0 "$pid" 2>/dev/null || { echo "adding $path ended the Standalone:"; tail -n 12 "$log"; exit 1; }
        sleep 0.1
    done
    sleep 0.5
    "$windowCheck" readable "$window" "$screenshots/$shot" \
        "$(windowX 200)" "$(windowY 300)" 600 60 || { echo "no notice after adding $path"; exit 1; }
    clickAt 20 640
}

# chooseIn LIST_X LIST_Y SEARCH: the slot's list, its search and Return.
chooseIn() {
    clickAt "$1" "$2"
    xdotool type --delay 60 -- "$3"
    sleep 0.3
    xdotool key Return
    sleep 1.5
    xdotool mousemove 0 0
    sleep 0.3
}

# startAgain WHICH: the log emptied, the Standalone started again until its start-up has finished.
startAgain() {
    : >"$log"
    startStandalone
    awaitEditor
    await logSays "<<" || { echo "the $1 start-up did not finish"; exit 1; }
    sleep 1
}

startStandalone
awaitEditor
awaitStartUpPatch Default

clickAt "$pluginsX" "$pluginsY"
addOneFile "$elsewhere/Copied Gain.lv2/manifest.ttl" standalone-scan-one-file-lv2-added.png
logSays "Scan one file: added $gain, ${uriPrefix}Tgan" || { echo "the LV2 copy was not added:"; tail -5 "$log"; exit 1; }
addOneFile "$elsewhere/vst3/Pelvanore Test Sine.vst3" standalone-scan-one-file-vst3-added.png
logSays "Scan one file: added $sine, $elsewhere/vst3/Pelvanore Test Sine.vst3" ||
    { echo "the VST3 copy was not added:"; tail -5 "$log"; exit 1; }
addOneFile "$elsewhere/Renamed.lv2/manifest.ttl" standalone-scan-one-file-refused.png
logSays "Scan one file: could not add ${uriPrefix}Renamed: " ||
    { echo "the bundle whose plug-in cannot be made was not refused with why:"; tail -5 "$log"; exit 1; }
! grep -rqs "${uriPrefix}Renamed\"" "$cache" || { echo "the refused plug-in is in the cache"; exit 1; }

# Each of the three is refused with what failed, in the box (kept as a picture) and the log.
addOneFile "$elsewhere/Garbled.lv2/manifest.ttl" standalone-scan-one-file-garbled-manifest.png
logSays "Scan one file: could not add $elsewhere/Garbled.lv2: its manifest $elsewhere/Garbled.lv2/manifest.ttl could not be read (line 8, column " ||
    { echo "the garbled manifest was not refused as unreadable:"; grep -a "Scan one file" "$log" | tail -2; exit 1; }
addOneFile "$elsewhere/Gone.lv2/manifest.ttl" standalone-scan-one-file-missing-library.png
logSays "Scan one file: could not add ${uriPrefix}Gone: its library $elsewhere/Gone.lv2/libPelvanore Test Gain.so is missing" ||
    { echo "the missing library was not named:"; grep -a "Scan one file" "$log" | tail -2; exit 1; }
addOneFile "$elsewhere/Corrupt.lv2/manifest.ttl" standalone-scan-one-file-corrupt-library.png
logSays "Scan one file: could not add ${uriPrefix}Corrupt: its library $elsewhere/Corrupt.lv2/libPelvanore Test Gain.so could not be loaded: " ||
    { echo "the corrupt library was not refused with the loader's reason:"; grep -a "Scan one file" "$log" | tail -2; exit 1; }
logSays "invalid ELF header" || { echo "the loader's own words are missing:"; grep -a "Scan one file" "$log" | tail -2; exit 1; }
# The copy of the installed bundle: Outside Drive comes from it; MDA Delay keeps its entry, and no
# other plug-in of the bundle, all known from the plug-in folders, is taken from the copy (those
# the cache lacks get entries that name no bundle).
addOneFile "$elsewhere/outdrive.lv2/manifest.ttl" standalone-scan-one-file-bundle-copy.png
logSays "Scan one file: added $outside, ${mdaUri}OverdrivZ" ||
    { echo "the copy's new plug-in was not added:"; tail -5 "$log"; exit 1; }
logSays "Scan one file: 1 plug-in(s) of the bundle are in the plug-in folders and keep their entries: ${mdaUri}Delay" ||
    { echo "the add does not say the bundle's other plug-ins are known:"; grep -a "Scan one file" "$log" | cut -c1-300; exit 1; }
[ "$(md5sum <"$cache/LV2_MDADelay.txt")" = "$delayEntry" ] ||
    { echo "MDA Delay's entry was changed:"; cat "$cache/LV2_MDADelay.txt"; exit 1; }
pointing="$(grep -l "lv2Bundle=\"$elsewhere/outdrive.lv2\"" "$cache"/*.txt || true)"
[ "$pointing" = "$cache/LV2_OutsideDrive.txt" ] ||
    { echo "entries other than Outside Drive's point into the copy:"; echo "$pointing"; exit 1; }
# The program's own plug-ins: each refused with why, in the box and the log, the Standalone still
# running, and nothing of them in the cache. Nothing of the renamed copy runs: no second instance
# writes a log of its own ("... Log VST3.txt") or the settings.
ownReason() { echo "it is one of the program's own plug-ins ($1), which it never loads into itself"; }
settingsBefore="$(md5sum <"$pluginSettings")"
for own in "$ownVst3:$ownVst3:$title:own-vst3" "$ownLv2/manifest.ttl:$ownLv2:$title:own-lv2" \
    "$elsewhere/vst3/$otherEdition.vst3:$elsewhere/vst3/$otherEdition.vst3:$otherEdition:other-edition-vst3" \
    "$elsewhere/$otherEdition.lv2:$elsewhere/$otherEdition.lv2:$otherEdition:other-edition-lv2" \
    "$elsewhere/vst3/Bass Tool.vst3:$elsewhere/vst3/Bass Tool.vst3:$title:renamed-own-vst3"; do
    IFS=: read -r chosen bundle edition shot <<<"$own"
    addOneFile "$chosen" "standalone-scan-one-file-$shot.png"
    kill -0 "$pid" 2>/dev/null || { echo "adding $chosen ended the Standalone:"; tail -n 12 "$log"; exit 1; }
    logSays "Scan one file: could not add $bundle: $(ownReason "$edition")" ||
        { echo "$chosen was not refused as the program's own:"; grep -a "Scan one file" "$log" | tail -2; exit 1; }
done
! grep -rqsiE "$title|$otherEdition" "$cache" ||
    { echo "the cache holds the program's own plug-ins:"; grep -rliE "$title|$otherEdition" "$cache"; exit 1; }
[ ! -e "$settingsFolder/$title Log VST3.txt" ] || { echo "a copy of the program's own VST3 ran and wrote its log"; exit 1; }
[ "$(md5sum <"$pluginSettings")" = "$settingsBefore" ] || { echo "the settings changed while the program's own plug-ins were refused"; exit 1; }
clickAt "$browserCloseX" "$browserCloseY"
sleep 1

# Each copy chosen for its slot takes it.
chooseIn "$ampListX" "$ampListY" "Pelvanore Test Gain"
faceHolds standalone-scan-one-file-amp.png "${ampFace[@]}" "$ampFaceColour" ||
    { echo "the amp slot did not take $gain:"; tail -5 "$log"; exit 1; }
chooseIn "$instrumentListX" "$instrumentListY" "Pelvanore Test Sine"
faceHolds standalone-scan-one-file-instrument.png "${instrumentFace[@]}" "$instrumentFaceColour" ||
    { echo "the instrument slot did not take $sine:"; tail -5 "$log"; exit 1; }
expectNoFailedLoad

# Closed by its title bar (which saves the state) and started again: both restored.
closeWindow
startAgain second
faceHolds standalone-scan-one-file-amp-restored.png "${ampFace[@]}" "$ampFaceColour" ||
    { echo "the second start did not restore $gain:"; tail -5 "$log"; exit 1; }
faceHolds standalone-scan-one-file-instrument-restored.png "${instrumentFace[@]}" "$instrumentFaceColour" ||
    { echo "the second start did not restore $sine:"; tail -5 "$log"; exit 1; }
expectNoFailedLoad
stopStandalone

# The gain effect's bundle updated in place: its library renamed in a new manifest, a file added.
# The next start plays it from the bundle as it is now, through a view of its own; the view the
# last start used, which nobody holds any more, is gone.
links="$cache.links"
viewsBefore="$(ls "$links")"
mv "$elsewhere/Copied Gain.lv2/libPelvanore Test Gain.so" "$elsewhere/Copied Gain.lv2/libGain Updated.so"
sed -i 's|libPelvanore%20Test%20Gain.so|libGain%20Updated.so|' "$elsewhere/Copied Gain.lv2/manifest.ttl"
echo "updated" >"$elsewhere/Copied Gain.lv2/README"
startAgain updated
faceHolds standalone-scan-one-file-amp-updated.png "${ampFace[@]}" "$ampFaceColour" ||
    { echo "the start after the update did not restore $gain:"; grep -a "Could not load" "$log" | tail -3; exit 1; }
expectNoFailedLoad
viewsAfter="$(ls "$links")"
[ "$(wc -l <<<"$viewsAfter")" = 1 ] && [ "$viewsAfter" != "$viewsBefore" ] &&
    [ -e "$links/$viewsAfter/Copied Gain.lv2/README" ] ||
    { echo "the views are not of the updated bundle alone: before: $viewsBefore; after: $viewsAfter"; exit 1; }
stopStandalone

# The renderer with the same home plays both, and Outside Drive beside MDA Overdrive, its library
# never meeting one plug-in twice.
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$renderer" --slot "amp=$gain" --slot "instrument=$sine" \
    --slot "amp-effect=$outside" --slot "master-effect=MDA Overdrive (LV2)" \
    --audio "$home/played.wav" --midi "$home/played.mid" "$input" >"$home/render.log" 2>&1 ||
    { echo "the renderer could not play them:"; tail -5 "$home/render.log"; exit 1; }
! grep -q "Duplicate plugin" "$home/render.log" ||
    { echo "the LV2 library met plug-ins twice:"; grep -c "Duplicate plugin" "$home/render.log"; exit 1; }
peak="$(sed -n 's/^audio file: .* (peak \(.*\) dB)$/\1/p' "$home/render.log")"
[ -n "$peak" ] && awk -v p="$peak" 'BEGIN { exit !(p > -60) }' ||
    { echo "the renderer played nothing (peak ${peak:-none}):"; tail -5 "$home/render.log"; exit 1; }

# The gain effect's bundle gone: choosing it fails with a notice naming it, and the log says so.
rm -rf "$elsewhere/Copied Gain.lv2"
startAgain third
chooseIn "$ampListX" "$ampListY" "Pelvanore Test Gain"
await logSays "Warning: Could not load $gain: " || { echo "the failed load is not in the log:"; tail -5 "$log"; exit 1; }
logSays "(the LV2 bundle it was added from, $elsewhere/Copied Gain.lv2, is gone)" ||
    { echo "the log does not say why the load failed:"; tail -5 "$log"; exit 1; }
"$windowCheck" readable "$window" "$screenshots/standalone-scan-one-file-gone.png" \
    "$(windowX 200)" "$(windowY 300)" 600 60 || { echo "no notice of the failed load"; exit 1; }

# PLUGIN FOLDERS -> ADD FOLDER opens its chooser in the home (no folder is listed yet): "Open" at
# once takes the folder it opened in, and SAVE stores it.
clickAt 20 640
clickAt "$pluginsX" "$pluginsY"
clickAt "$pluginFoldersX" "$pluginFoldersY"
clickAt "$addFolderX" "$addFolderY"
awaitChooser '^Please select directory...$' || { echo "ADD FOLDER opened no chooser"; exit 1; }
"$windowCheck" digest "$chooser" "$screenshots/standalone-add-folder-chooser.png" 0 0 10 10 >/dev/null
clickChooserOpen
awaitWindowGone '^Please select directory...$' || true
sleep 0.5
"$windowCheck" digest "$window" "$screenshots/standalone-plugin-folders.png" 0 0 10 10 >/dev/null
clickAt "$saveFoldersX" "$saveFoldersY"
await grep -qF "<VALUE name=\"pluginFolders64\" val=\"$home\"/>" "$pluginSettings" ||
    { echo "ADD FOLDER did not open in the home:"; grep -a "pluginFolders64" "$pluginSettings"; exit 1; }
stopStandalone

# A cache entry of the program's own LV2 plug-in (as an older program wrote it) and a patch naming
# it in the instrument's effect slot, chosen from the patch list (its face at (34, 46) of the
# editor, 209 x 36): the rest of the patch loads (the instrument's face takes its colour), not
# that, and the log says why, as it says of every module a patch cannot load; the Standalone keeps
# running.
cat >"$cache/LV2_$title.txt" <<ENTRY
<?xml version="1.0" encoding="UTF-8"?>

<PLUGIN name="$title" format="LV2" category="Analyser" manufacturer="Pelvanore" version=""
        file="https://pelvanore.example/plugins/$title" uniqueId="1" isInstrument="0" numInputs="2"
        numOutputs="2" isShell="0" hasARAExtension="0" uid="1"/>
ENTRY
patches="$(dirname "$(find "$settingsFolder" -name "*.opatch" | head -n 1)")"
[ -d "$patches" ] || { echo "no patch folder"; exit 1; }
cat >"$patches/Own Plugin.opatch" <<PATCH
<?xml version="1.0" encoding="UTF-8"?>

<patch><instrument-64 value="MDA E-Piano"/><instrument-effect-64 value="$title (LV2)"/><reverb value="Reverb"/></patch>
PATCH
startAgain fourth
clickAt $((34 + 209 / 2)) $((46 + 36 / 2))
xdotool type --delay 60 "Own Plugin"
sleep 0.3
xdotool key Return
await logSays "Could not load $title (LV2) into instrument-effect: $(ownReason "$title")" ||
    { echo "loading the patch did not say why the program's own plug-in was not loaded:"; grep -a "Could not load" "$log"; exit 1; }
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "the patch naming the program's own plug-in ended the Standalone"; exit 1; }
faceHolds standalone-scan-one-file-own-in-patch.png "${instrumentFace[@]}" "$instrumentFaceColour" ||
    { echo "the rest of the patch naming the program's own plug-in was not loaded"; exit 1; }

echo "ok: the plug-ins added from one file each play in a slot, after a restart, after an update in place and in" \
    "the renderer; the program's own plug-ins are refused with why, from one file and from a patch"
