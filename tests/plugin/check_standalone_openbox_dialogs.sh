#!/usr/bin/env bash
# Starts the Standalone under openbox (as a desktop runs it: frames, placement, focus) with the terms
# accepted, no standalone edition stored (the Standalone is its own) and one plug-in folder holding
# the sine test instrument as VST3 and LV2, and checks its dialogs as a user meets them:
#  - "Save current state..." and "Load a saved state..." of the window's "Options" menu: when the
#    file dialog shows, the editor where the menu was shows what it showed before the menu opened
#    (no picture of the menu is left over it), and its file name is not typed for the user (no
#    "Documents" from a documents folder the home lacks); Escape closes the dialog;
#  - "Scan one file" on the "Plugins" page, five times: no picture of the "Add Plugin" chooser,
#    from the moment it shows, has its "Cancel" button drawn as a black box; Escape closes it;
#  - "Scan (safe)": Escape leaves the scan console while the scan runs (it shows no close button
#    then), and closes it once the scan has ended.
# The moments a window shows are caught by the window watch. Screenshots of each step are kept in
# the screenshot folder. Skipped (exit 77) without Xvfb, openbox or xdotool.
set -euo pipefail
version="$5"
testPlugins="$6"   # the hosted test plug-ins' artefacts
windowWatch="$7"
windowManager=openbox

[ -x "$windowWatch" ] || { echo "no window watch at $windowWatch"; exit 1; }

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

pluginFolder="$home/plugins"
mkdir -p "$pluginFolder"
cp -r "$testPlugins/good/VST3/Pelvanore Test Sine.vst3" "$testPlugins/good/LV2/Pelvanore Test Sine.lv2" "$pluginFolder/"
writeSettings "<VALUE name=\"pluginFolders64\" val=\"$pluginFolder\"/>"
cache="$settingsFolder/Plugins64"

startStandalone
awaitEditor
awaitStartUpPatch Rhodes

# Each step's fault is told (fault), and the check goes on to the next step.

# Waits until the window watch started in the background is watching (a busy machine may take
# seconds to start it): a click before then would open its window unseen.
awaitWatching() {
    for _ in $(seq 300); do
        grep -qs "^watching" "$home/watch.txt" && return 0
        kill -0 "$watcher" 2>/dev/null || break
        sleep 0.1
    done
    echo "the window watch did not start watching: $(cat "$home/watch.txt")"
    exit 1
}

# The "Options" menu (its button at the left end of the window's title bar, (37, 14) of the window):
# 2 pixels of border, then items of 20 and separators of 10, from (37, 12) of the window, 166 wide
# and 104 high. The area compared leaves out its last 6 columns: the dialog, centred on the window,
# brings its frame as far left as x 201 from y 98 down, and may have drawn it when it shows.
menuLeft=37 menuTop=12 menuWidth=160 menuHeight=104
for item in "Save current state:54" "Load a saved state:74"; do
    name="${item%%:*}" itemY="${item##*:}"
    shot="standalone-openbox-options-$(tr ' ' - <<<"${name,,}")"
    xdotool mousemove 0 0
    sleep 0.5
    "$windowCheck" digest "$window" "$home/before-menu.png" 0 0 4 4 >/dev/null
    # The menu's window (JUCE names it "menu"); a click lost on a busy machine is made again.
    for _ in 1 2 3; do
        xdotool mousemove $((x + menuLeft)) $((y + 14)) click 1
        for _ in $(seq 30); do
            xdotool search --onlyvisible --name "^menu\$" >/dev/null 2>&1 && break 2
            sleep 0.1
        done
    done
    sleep 0.3
    "$windowWatch" first-map "$window" "$screenshots/$shot.png" "$home/before-menu.png" "$menuLeft" "$menuTop" \
        "$menuWidth" "$menuHeight" 8 30 >"$home/watch.txt" 2>&1 &
    watcher=$!
    awaitWatching
    xdotool mousemove $((x + menuLeft + 74)) $((y + itemY)) click 1
    # The menu goes with the click on its item; a click it lost on a busy machine is made again.
    for _ in 1 2; do
        for _ in $(seq 20); do
            xdotool search --onlyvisible --name "^menu\$" >/dev/null 2>&1 || break 2
            sleep 0.1
        done
        echo "note: the menu stayed open after a click on \"$name...\"; clicking again"
        xdotool mousemove $((x + menuLeft + 74)) $((y + itemY)) click 1
    done
    wait "$watcher" || fault "\"$name...\" opened its dialog over the menu's picture: $(tail -n 1 "$home/watch.txt") (windows shown: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|' || true))"
    tail -n 1 "$home/watch.txt"
    sleep 0.5
    # The chooser opens in a folder that exists with no file name typed (a fresh home has no
    # documents folder, whose name it would otherwise offer): its file box, at (40, 428) of the
    # 600 x 500 chooser, shows no text right of where its caret may stand. A loaded machine may
    # show the window before its boxes are laid out: the box is looked at until it shows no text,
    # for up to 10 s, and a name that stays there all that time is a fault.
    chooser="$(awaitWindowNamed "^$name\$")"
    if [ -z "$chooser" ]; then
        fault "no window \"$name\" to look at"
    else
        typed=1
        for _ in $(seq 50); do
            "$windowCheck" readable "$chooser" "$screenshots/$shot-file-name.png" 60 430 500 16 >/dev/null || {
                typed=0
                break
            }
            sleep 0.2
        done
        [ "$typed" -eq 0 ] || fault "\"$name...\" opened with a file name typed"
    fi
    closeWithEscape "^$name\$" || fault "Escape left \"$name\" open"
done

# The "Plugins" page (the footer's "Plugins"), then "Scan one file": the chooser is 600 x 500, its
# ground (ededed) at (5, 250), its "Cancel" at (440, 470).
clickAt 209 18
for attempt in 1 2 3 4 5; do
    "$windowWatch" painted "Add Plugin" "$screenshots/standalone-openbox-add-plugin-$attempt.png" 1.5 5 250 ededed \
        440 470 000000 8 >"$home/watch.txt" 2>&1 &
    watcher=$!
    awaitWatching
    clickAt 436 66
    # A click a loaded machine lost is made again once the chooser has not shown for 15 s (the
    # watch waits up to 30 s for it).
    for _ in $(seq 150); do
        xdotool search --onlyvisible --name '^Add Plugin$' >/dev/null 2>&1 && break
        sleep 0.1
    done
    if ! xdotool search --onlyvisible --name '^Add Plugin$' >/dev/null 2>&1; then
        echo "note: \"Add Plugin\" did not show within 15 s of the click on \"Scan one file\"; clicking again"
        clickAt 436 66
    fi
    wait "$watcher" || fault "\"Add Plugin\" drew its Cancel button as a black box: $(tail -n 1 "$home/watch.txt")"
    tail -n 1 "$home/watch.txt"
    sleep 0.5
    closeWithEscape '^Add Plugin$' || fault "Escape left \"Add Plugin\" open"
    sleep 0.3
done

# "Scan (safe)": the console's ground (c8c8c8) at (208, 270) of the editor while it shows; the
# table's white there once it has gone.
consoleX=208 consoleY=270
clickAt 196 66
shown=""
for _ in $(seq 50); do
    "$windowCheck" colour "$window" "$home/console.png" "$(windowX "$consoleX")" "$(windowY "$consoleY")" c8c8c8 4 \
        >/dev/null && { shown=yes; break; }
    sleep 0.1
done
[ -n "$shown" ] || { echo "the scan opened no console"; exit 1; }
xdotool key Escape
sleep 0.5
if [ -d "$cache.scan" ]; then
    "$windowCheck" colour "$window" "$screenshots/standalone-openbox-scan-escape-running.png" "$(windowX "$consoleX")" \
        "$(windowY "$consoleY")" c8c8c8 4 || fault "Escape closed the scan console while the scan ran"
else
    echo "the scan ended before Escape was pressed: not looked at while it ran"
fi
for _ in $(seq 900); do [ -d "$cache.scan" ] || break; sleep 0.1; done
[ ! -d "$cache.scan" ] || { echo "the scan did not end"; exit 1; }
sleep 1
"$windowCheck" colour "$window" "$screenshots/standalone-openbox-scan-ended.png" "$(windowX "$consoleX")" \
    "$(windowY "$consoleY")" c8c8c8 4 || fault "the console did not stay open when its scan ended"
xdotool key Escape
sleep 0.5
"$windowCheck" colour "$window" "$screenshots/standalone-openbox-scan-escape-ended.png" "$(windowX "$consoleX")" \
    "$(windowY "$consoleY")" ffffff 4 || fault "Escape left the scan console open after its scan had ended"

[ "$faults" -eq 0 ] || exit 1
echo "the Options menu is gone before its dialogs show, the chooser's buttons are never black, and Escape closes" \
    "the scan console once its scan has ended"
