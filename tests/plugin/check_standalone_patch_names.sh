#!/usr/bin/env bash
# Starts the Standalone under openbox on a patch the user put into a sub-folder of the patches
# folder ("Sub Folder/Sub Pick") and uses the "Patch" section as a user does, the name saying its
# sub-folder in each operation: "Save" offers the patch's own name with no reason against it, and
# Return writes the rack back into that file, where it lies; "Save As..." under "Live Set/Gig Tone
# C" writes a new patch into the sub-folder "Live Set", made for it; "Rename" offers that whole
# name, and "Sub Folder/Gig Tone D" moves the patch into "Sub Folder" (nothing at the top of the
# patches folder, and "Live Set", left empty, gone), as the patch the next start loads; "Save As..."
# refuses "A/ /B" (a part of blanks) with a reason and makes nothing, takes "Live Set / Gig Tone D"
# as "Gig Tone D" in "Live Set" (no folder "Live Set " beside it, no file " Gig Tone D"), and
# "Delete" of that patch removes "Live Set" again with it; "New" takes the name
# "Groove..." (dots inside a name are the name's own), whose file appears, whose load the log
# records and which the patch list then offers (chosen again after "Default"). Then patches are
# copied into the folder and into a new sub-folder while the Standalone runs: the patch list,
# opened, offers them, and choosing one loads it; one deleted while the list is open shows an
# "Error" box when chosen, and the log says why it could not be read; "Rename" of "Copied In" in its
# capitals only ("copied in") renames it. Screenshots of each step are kept in the screenshot folder. Skipped (exit 77) without a display (or openbox, with Xvfb).
set -euo pipefail
version="$5"
windowManager=openbox

# shellcheck source=standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# Editor points at u = 26: the page starts 4 px down and the "Patch" section at (4, 36) in it: its
# list (30, 6, 209, 36), "New", "Delete" and "Save" (53 x 26 at y 48, x 30, 83 and 136). The edit dialog is
# 500 x 260 at (250, 203), its content 52 below the box's top: the "Rename" radio button (500,
# 268, 118, 26), the name field at (350, 320), the reason line under it (250, 351, 500, 26), written
# in the reason colour a01818.
listX=34 listY=46 listWidth=209 listHeight=36
newX=60 newY=101
deleteX=113 deleteY=101
saveX=166 saveY=101
renameX=559 renameY=281
reasonColour=a01818

patches="$settingsFolder/BassPatches"
loads() { tr -d '\r' <"$log" 2>/dev/null | grep -cxF "Load Patch: $1" || true; }
reasonPixels() {
    "$windowCheck" count "$window" "$screenshots/$1" "$(windowX 250)" "$(windowY 351)" 500 26 "$reasonColour" 40
}
nameReadable() {
    "$windowCheck" readable "$window" "$screenshots/$1" "$(windowX 352)" "$(windowY 322)" 296 27 >/dev/null
}
dialogOpen() { "$windowCheck" colour "$window" "$screenshots/$1" "$(windowX 270)" "$(windowY 313)" c8c8c8 8 >/dev/null; }

# typeName NAME SHOT: NAME typed over the dialog's name, with no reason against it (SHOT keeps the
# window), and Return.
typeName() {
    local refusal
    xdotool key ctrl+a
    xdotool type --delay 20 "$1"
    sleep 0.5
    refusal="$(reasonPixels "$2")"
    [ "$refusal" -eq 0 ] || { echo "the dialog refuses $1 ($refusal reason pixels)"; exit 1; }
    xdotool key Return
}

# Chooses a patch from the list by its search: a click on the list, the text typed, Return.
choose() {
    clickAt $((listX + listWidth / 2)) $((listY + listHeight / 2))
    xdotool type --delay 60 "$1"
    sleep 0.3
    [ -z "${2:-}" ] || "$windowCheck" readable "$window" "$screenshots/$2" "$(windowX 250)" "$(windowY 150)" 500 400 >/dev/null ||
        { echo "the patch list's popup shows nothing"; exit 1; }
    xdotool key Return
}

# A patch of the user's in a sub-folder, which the first start loads.
mkdir -p "$patches/Sub Folder"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<patch><description value="Left in a sub-folder"/></patch>\n' \
    >"$patches/Sub Folder/Sub Pick.opatch"
writeSettings '<VALUE name="patch" val="Sub Folder/Sub Pick"/>'
startStandalone
awaitEditor
awaitStartUpPatch "Sub Folder/Sub Pick"
focusWindow
xdotool mousemove "$(screenX 500)" "$(screenY 400)"
sleep 0.3

# "Save": the dialog offers the patch's own name, says nothing against it, and Return writes the
# rack back into the sub-folder's file.
clickAt "$saveX" "$saveY"
await nameReadable standalone-patch-save-sub-folder.png || { echo "the save dialog shows no name"; exit 1; }
refusal="$(reasonPixels standalone-patch-save-sub-folder.png)"
[ "$refusal" -eq 0 ] || { echo "the save dialog refuses the sub-folder patch's own name ($refusal reason pixels)"; exit 1; }
xdotool key Return
savedBack() { grep -q "master-gain" "$patches/Sub Folder/Sub Pick.opatch"; }
await savedBack || { echo "the sub-folder patch was not saved back:"; cat "$patches/Sub Folder/Sub Pick.opatch"; exit 1; }
dialogClosed() { ! dialogOpen standalone-patch-save-sub-folder-saved.png; }
await dialogClosed || { echo "the save dialog stayed open"; exit 1; }
strays="$(find "$home" -name "Sub Pick*" ! -path "$patches/Sub Folder/Sub Pick.opatch")"
[ -z "$strays" ] || { echo "the save wrote elsewhere: $strays"; exit 1; }

# "Save As...": the dialog offers the whole name, sub-folder and all; "Live Set/Gig Tone C" has
# nothing against it, and Return writes the rack as a new patch into the sub-folder it names.
clickAt "$saveX" "$saveY"
await nameReadable standalone-patch-save-as-open.png || { echo "the save dialog shows no name"; exit 1; }
typeName "Live Set/Gig Tone C" standalone-patch-save-as-sub-folder.png
savedAs() { [ -f "$patches/Live Set/Gig Tone C.opatch" ] && grep -q "master-gain" "$patches/Live Set/Gig Tone C.opatch"; }
await savedAs || { echo "Save As did not write Live Set/Gig Tone C:"; find "$patches"; exit 1; }
await dialogClosed || { echo "the save-as dialog stayed open"; exit 1; }
[ -f "$patches/Sub Folder/Sub Pick.opatch" ] || { echo "Save As took the old patch's file away"; exit 1; }
strays="$(find "$home" -name "Gig Tone*" ! -path "$patches/Live Set/Gig Tone C.opatch")"
[ -z "$strays" ] || { echo "Save As wrote elsewhere: $strays"; exit 1; }

# "Rename": the name field holds the patch's whole name, which reaches into the field's right
# half; "Sub Folder/Gig Tone D" has nothing against it, and Return moves the patch into that
# sub-folder under that name.
clickAt "$saveX" "$saveY"
await nameReadable standalone-patch-rename-open.png || { echo "the edit dialog shows no name"; exit 1; }
clickAt "$renameX" "$renameY"
renameShown() {
    "$windowCheck" readable "$window" "$screenshots/standalone-patch-rename-sub-folder.png" \
        "$(windowX 500)" "$(windowY 322)" 148 27 >/dev/null
}
await renameShown || { echo "Rename does not offer the patch's whole name (Live Set/Gig Tone C)"; exit 1; }
typeName "Sub Folder/Gig Tone D" standalone-patch-rename-typed.png
renamedThere() { [ -f "$patches/Sub Folder/Gig Tone D.opatch" ] && [ ! -e "$patches/Live Set/Gig Tone C.opatch" ]; }
await renamedThere || { echo "the rename did not move the patch where its name says:"; find "$patches" -name "Gig Tone*"; exit 1; }
[ ! -e "$patches/Gig Tone D.opatch" ] || { echo "the rename moved the patch to the top of the folder"; exit 1; }
await dialogClosed || { echo "the rename dialog stayed open"; exit 1; }
grep -qF '<VALUE name="patch" val="Sub Folder/Gig Tone D"/>' "$settingsFolder/$title.settings" ||
    { echo "the next start does not load the renamed patch:"; grep 'name="patch"' "$settingsFolder/$title.settings"; exit 1; }

# From here each step's fault is told (fault), and the check goes on to the next step.
[ ! -e "$patches/Live Set" ] || fault "the rename left the emptied folder Live Set behind"

# "Save As..." with "A/ /B": a part of blanks is refused with a reason, and Return makes nothing.
clickAt "$saveX" "$saveY"
await nameReadable standalone-patch-save-as-blank-open.png || { echo "the save dialog shows no name"; exit 1; }
xdotool key ctrl+a
xdotool type --delay 20 "A/ /B"
reasonShown() { [ "$(reasonPixels standalone-patch-save-as-blank-part.png)" -gt 0 ]; }
await reasonShown || fault "the dialog says nothing against A/ /B"
xdotool key Return
sleep 0.5
if ! dialogOpen standalone-patch-save-as-blank-part-return.png; then
    fault "Return on A/ /B closed the dialog"
    clickAt "$saveX" "$saveY"
    await nameReadable standalone-patch-save-as-blank-reopened.png || { echo "the save dialog shows no name"; exit 1; }
fi
[ ! -e "$patches/A" ] || fault "A/ /B made $(find "$patches/A" | sed 's/.*/"&"/' | tr '\n' ' ')"

# "Live Set / Gig Tone D": the blanks around "/" are not the name's; the patch lands in "Live Set".
typeName "Live Set / Gig Tone D" standalone-patch-save-as-blanks-around.png
await dialogClosed || { echo "the save-as dialog stayed open"; exit 1; }
blankSaved() { [ -f "$patches/Live Set/Gig Tone D.opatch" ]; }
await blankSaved || fault "Save As did not write Live Set/Gig Tone D"
strays="$(find "$patches" -name ' *' -o -name '* ' | sed 's/.*/"&"/' | tr '\n' ' ')"
[ -z "$strays" ] || fault "names with blanks at an end were made: $strays"

# "Delete" of that patch, its folder's only one: the folder goes with it. The dialog's confirm
# button is at (500, 396) of the editor, the name field being disabled.
clickAt "$deleteX" "$deleteY"
sleep 0.5
clickAt 500 396
deleted() { [ -z "$(find "$patches" -name "*Gig Tone D.opatch" ! -path "$patches/Sub Folder/*")" ]; }
await deleted || fault "Delete left the patch saved as Live Set / Gig Tone D"
folderGone() { [ -z "$(find "$patches" -maxdepth 1 -name "Live Set*")" ]; }
await folderGone || fault "Delete left the emptied folder behind: $(find "$patches" -maxdepth 1 -name "Live Set*" | tr '\n' ' ')"
[ -f "$patches/Sub Folder/Gig Tone D.opatch" ] || { echo "Delete took more than its patch:"; find "$patches"; exit 1; }

# "New" named "Groove...": created, loaded and listed.
clickAt "$newX" "$newY"
await nameReadable standalone-patch-new-dots.png || { echo "the new-patch dialog shows no name"; exit 1; }
typeName "Groove..." standalone-patch-new-dots.png
grooveFile() { [ -f "$patches/Groove....opatch" ]; }
await grooveFile || { echo "no file Groove....opatch:"; ls -la "$patches"; exit 1; }
grooveLoaded() { [ "$(loads "Groove...")" -ge "$1" ]; }
await grooveLoaded 1 || { echo "the log has no Load Patch: Groove..."; exit 1; }
"$windowCheck" readable "$window" "$screenshots/standalone-patch-list-dots.png" \
    "$(windowX "$listX")" "$(windowY "$listY")" "$listWidth" "$listHeight" >/dev/null ||
    { echo "the patch list is unreadable after Groove..."; exit 1; }
choose "Default"
defaultLoaded() { [ "$(loads Default)" -ge 1 ]; }
await defaultLoaded || { echo "choosing Default loaded nothing"; exit 1; }
choose "Groove..."
await grooveLoaded 2 || { echo "Groove... is not offered by the patch list"; exit 1; }

# Patches copied in while the Standalone runs, one into a new sub-folder: the list offers both.
mkdir -p "$patches/Later"
cp "$patches/Groove....opatch" "$patches/Copied In.opatch"
cp "$patches/Groove....opatch" "$patches/Later/Sub Copied.opatch"
choose "Sub Copied" standalone-patch-list-copied.png
copiedLoaded() { [ "$(loads "$1")" -ge 1 ]; }
await copiedLoaded "Later/Sub Copied" || { echo "the patch copied into a sub-folder is not offered by the list"; exit 1; }
choose "Copied In"
await copiedLoaded "Copied In" || { echo "the patch copied into the folder is not offered by the list"; exit 1; }
"$windowCheck" readable "$window" "$screenshots/standalone-patch-list-copied-in.png" \
    "$(windowX "$listX")" "$(windowY "$listY")" "$listWidth" "$listHeight" >/dev/null || true

# A patch deleted while the list is open: choosing it shows the "Error" box, and the log says why.
clickAt $((listX + listWidth / 2)) $((listY + listHeight / 2))
rm "$patches/Later/Sub Copied.opatch"
xdotool type --delay 60 "Sub Copied"
sleep 0.3
xdotool key Return
xdotool mousemove 0 0
await messageBoxShown standalone-patch-deleted-chosen.png || { echo "choosing a deleted patch showed no box"; exit 1; }
deletedLogged() {
    tr -d '\r' <"$log" | grep -qF "Error: Could not read patch Later/Sub Copied: there is no file $patches/Later/Sub Copied.opatch"
}
await deletedLogged || { echo "the log does not say why Later/Sub Copied could not be loaded:"; tail -n 5 "$log"; exit 1; }
closeMessageBox

# "Rename" of the current patch ("Copied In") in its capitals only: nothing against "copied in", and
# Return renames the file.
clickAt "$saveX" "$saveY"
await nameReadable standalone-patch-rename-capitals-open.png || { echo "the edit dialog shows no name"; exit 1; }
clickAt "$renameX" "$renameY"
sleep 0.5
typeName "copied in" standalone-patch-rename-capitals.png
renamedInCapitals() { [ -f "$patches/copied in.opatch" ] && [ ! -e "$patches/Copied In.opatch" ]; }
await renamedInCapitals || fault "the rename to \"copied in\" left: $(find "$patches" -maxdepth 1 -iname "copied in*" | tr '\n' ' ')"
await dialogClosed || fault "the rename dialog stayed open"

[ "$faults" -eq 0 ] || exit 1
echo "ok: Sub Folder/Sub Pick saved back into its sub-folder, saved as Live Set/Gig Tone C, renamed into" \
    "Sub Folder/Gig Tone D (Live Set gone), A/ /B refused, Live Set / Gig Tone D saved in Live Set and deleted" \
    "with its folder, Groove... created, loaded" \
    "and listed, patches copied in while running offered by the list, one deleted meanwhile said to be gone," \
    "and Copied In renamed in its capitals"
