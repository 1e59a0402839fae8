#!/usr/bin/env bash
# "Scan one file" on plug-ins that misbehave while they are made, as a user meets them in the
# Standalone under openbox: the tests' VST3 that crashes when it is made, and the one that hangs.
#  - The crashing plug-in: the Standalone goes on, and the box names the crash ("it crashed while
#    it was being made (SIGSEGV)"); Return closes the box and the plug-in page stays; the crashing
#    LV2 plug-in the same, its box closed by Escape.
#  - The hanging plug-in: while its examination runs the Standalone answers: a notice says the
#    file is examined, Escape closes it, the page's close button brings the control panel and
#    "Plugins" the page again. With "wait" as the last argument (the long form) the check then
#    waits out the 25 s limit: the box names the time-out ("it did not answer within 25 s"), and
#    Escape closes it. Without it, the Standalone is stopped while the examination runs, and the
#    examining child goes with it. What the child had written lies in the temporary directory (the
#    check's own) until it has lain there unchanged for a minute: the next add, in the Standalone
#    started again, then removes it, but not a folder another running program holds.
# Nothing of either plug-in reaches the plug-in cache. Screenshots in the screenshot folder.
# Skipped (exit 77) without Xvfb, openbox or xdotool.
set -euo pipefail
version="$5"
testPlugins="$6" # the hosted test plug-ins' artefacts
waitTimeOut="${7:-}"
windowManager=openbox

[ -d "$testPlugins/bad/VST3" ] || { echo "no test plug-ins in $testPlugins/bad"; exit 1; }

# shellcheck source=SCRIPTDIR/standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

# Editor points at u = 26: the footer's "Plugins" (209, 18); the browser's "Scan one file" (436, 66)
# and its close button (975, 22). A box's ground (c8c8c8) shows at (200, 310) while it is open;
# the browser's category tree (white) there once it is closed, the control panel (dark) without
# the browser.
pluginsX=209 pluginsY=18
scanOneFileX=436 scanOneFileY=66
browserCloseX=975 browserCloseY=22
probeX=200 probeY=310

elsewhere="$home/elsewhere"
mkdir -p "$elsewhere"
cp -r "$testPlugins/bad/VST3/Pelvanore Test Crash.vst3" "$testPlugins/bad/VST3/Pelvanore Test Hang.vst3" \
    "$testPlugins/bad/LV2/Pelvanore Test Crash.lv2" "$elsewhere/"
writeSettings '<VALUE name="patch" val="Default"/>'
cache="$settingsFolder/Plugins64"
export TMPDIR="$home/tmp"
mkdir -p "$TMPDIR"

# grep reads the whole log: ended early (-q), it would leave tr a SIGPIPE that fails the pipe (pipefail).
logSays() { tr -d '\r' <"$log" 2>/dev/null | grep -F -- "$1" >/dev/null; }
boxOpen() { "$windowCheck" colour "$window" "$screenshots/$1" "$(windowX "$probeX")" "$(windowY "$probeY")" c8c8c8 8 >/dev/null; }
browserShown() { "$windowCheck" colour "$window" "$screenshots/$1" "$(windowX "$probeX")" "$(windowY "$probeY")" ffffff 8 >/dev/null; }
panelShown() { ! boxOpen "$1" && ! browserShown "$1"; }
alive() { kill -0 "$pid" 2>/dev/null || { echo "the Standalone ended $1:"; tail -n 12 "$log"; exit 1; }; }

# chooseFile PATH: "Scan one file", PATH typed into the chooser's file box (a folder opened, then
# taken itself by "Open").
chooseFile() {
    clickAt "$scanOneFileX" "$scanOneFileY"
    awaitChooser '^Add Plugin$' || { echo "Scan one file opened no chooser"; exit 1; }
    clickChooserFileBox
    xdotool type --delay 20 "$1/"
    xdotool key Return
    sleep 0.5
    clickChooserOpen
    awaitWindowGone '^Add Plugin$' || true
}

# refusedWith PATH WHY SHOT: the add of PATH ends refused with WHY in the log, the Standalone
# still running, and the box shows (kept as SHOT).
refusedWith() {
    await logSays "Scan one file: could not add $1: $2" ||
        { alive "while $1 was examined"; echo "the add of $1 was not refused with \"$2\":"; grep -a "Scan one file" "$log" | tail -3; exit 1; }
    alive "after $1 was refused"
    await boxOpen "$3" || { echo "no box after $1 was refused"; exit 1; }
    "$windowCheck" readable "$window" "$screenshots/$3" "$(windowX 200)" "$(windowY 300)" 600 60 >/dev/null ||
        { echo "the box after $1 was refused is empty"; exit 1; }
}

# closedBy KEY SHOT: KEY closes the box, and the plug-in page behind it stays.
closedBy() {
    pressInWindow "$1" browserShown "$2" || { echo "$1 did not close the box, or the page behind it went"; exit 1; }
}

startStandalone
awaitEditor
awaitStartUpPatch Default
clickAt "$pluginsX" "$pluginsY"
await browserShown standalone-scan-one-file-misbehaving-page.png || { echo "the plug-in page did not open"; exit 1; }

# The crashing VST3: the Standalone goes on, the box names the crash, Return closes it.
crashVst3="$elsewhere/Pelvanore Test Crash.vst3"
chooseFile "$crashVst3"
refusedWith "$crashVst3" "it crashed while it was being made (SIGSEGV)" standalone-scan-one-file-crash.png
closedBy Return standalone-scan-one-file-crash-closed.png

# The crashing LV2 plug-in, by its bundle: the same, its box closed by Escape.
chooseFile "$elsewhere/Pelvanore Test Crash.lv2"
refusedWith "https://pelvanore.example/tests/Tcrs" "it crashed while it was being made (SIGSEGV)" \
    standalone-scan-one-file-crash-lv2.png
closedBy Escape standalone-scan-one-file-crash-lv2-closed.png

# The hanging VST3: the notice says it runs; the Standalone answers while it does.
hangVst3="$elsewhere/Pelvanore Test Hang.vst3"
chooseFile "$hangVst3"
await boxOpen standalone-scan-one-file-hang-notice.png || { echo "no notice while the hanging plug-in is examined"; exit 1; }
await logSays "Scan one file: examining $hangVst3" || { echo "the log does not say the add runs"; exit 1; }
closedBy Escape standalone-scan-one-file-hang-notice-closed.png
clickAt "$browserCloseX" "$browserCloseY"
await panelShown standalone-scan-one-file-hang-panel.png || { echo "the page did not close while the add ran"; exit 1; }
clickAt "$pluginsX" "$pluginsY"
await browserShown standalone-scan-one-file-hang-page-again.png || { echo "the page did not open again while the add ran"; exit 1; }
! logSays "Scan one file: could not add $hangVst3" || { echo "the hanging plug-in's add ended before its limit"; exit 1; }
alive "while the hanging plug-in was examined"

if [ "$waitTimeOut" = wait ]; then
    # Its limit passed, the box names the time-out.
    for _ in $(seq 40); do logSays "Scan one file: could not add $hangVst3" && break; alive "while waiting"; sleep 1; done
    refusedWith "$hangVst3" "it did not answer within 25 s" standalone-scan-one-file-hang-timed-out.png
    closedBy Escape standalone-scan-one-file-hang-timed-out-closed.png
    stopStandalone
else
    # Stopped while the examination runs: its child goes with it.
    examining() { pgrep -f -- "describe-vst3 $hangVst3" >/dev/null; }
    examining || { echo "no child examines the hanging plug-in"; exit 1; }
    stopStandalone
    childGone() { ! examining; }
    await childGone || { echo "the examining child outlived the Standalone"; exit 1; }

    # Beside what the stopped Standalone left, one left by a program that crashed, and the folder
    # of another program's add in progress, held as such an add holds it. All have lain unchanged
    # for two minutes.
    mkdir "$TMPDIR/pelvanore-described-Left00"
    held="$TMPDIR/pelvanore-described-Held00"
    mkdir "$held"
    (exec 9<"$held" && flock --shared 9 && exec sleep 600) &
    holder=$!
    trap 'kill "$holder" 2>/dev/null || true; stop' EXIT
    for _ in $(seq 100); do flock --exclusive --nonblock "$held" true || break; sleep 0.1; done
    find "$TMPDIR" -maxdepth 1 -name 'pelvanore-described-*' -exec touch -d '2 minutes ago' {} +
    leftovers() { find "$TMPDIR" -maxdepth 1 -name 'pelvanore-described-*' ! -path "$held"; }

    : >"$log"
    startStandalone
    awaitEditor
    awaitStartUpPatch Default
    clickAt "$pluginsX" "$pluginsY"
    await browserShown standalone-scan-one-file-misbehaving-page-again.png || { echo "the plug-in page did not open again"; exit 1; }
    chooseFile "$crashVst3"
    refusedWith "$crashVst3" "it crashed while it was being made (SIGSEGV)" standalone-scan-one-file-crash-again.png
    [ -z "$(leftovers)" ] || { echo "the next add left what the stopped Standalone's add had written:"; leftovers; exit 1; }
    [ -d "$held" ] || { echo "the next add removed a folder another program holds"; exit 1; }
    kill "$holder"
    stopStandalone
fi

! grep -rqs "Pelvanore Test" "$cache" || { echo "the cache holds a misbehaving plug-in:"; grep -rl "Pelvanore Test" "$cache"; exit 1; }
echo "ok: the crashing and the hanging plug-ins are examined outside the Standalone, which answers throughout;" \
    "their boxes say why and close with Return and Escape; an add stopped with the Standalone leaves nothing" \
    "the next add does not remove"
