#!/usr/bin/env bash
# Starts the Standalone with its update check pointed at the loopback server, whose update file
# announces version 1.3.0 of the product at the server itself, and the home's user-dirs file
# pointing the downloads folder at a fresh folder; then checks, as a user clicks:
#  - with no ticket: the footer's "Update available!" opens the updates page (recognition stops:
#    ">>" in the log), its "Download" opens "Authenticate", and an e-mail address typed there with
#    Return reaches the server as one sound renew request;
#  - started again with a ticket the server knows in "serverslot": "Download" saves
#    "<product>-1.3.0-Linux.zip" into the downloads folder, unopened, and "Ready To Install" takes
#    the button's place; "Continue" closes the page (recognition runs again: "<<") and the panel
#    returns.
# Screenshots are kept in the screenshot folder. Skipped (exit 77) without a display.
set -euo pipefail
version="$5"
loopbackServer="$6"
packageArchive="$7"
newVersion=1.3.0
ticket=abcdef123456

[ -x "$loopbackServer" ] || { echo "no loopback server at $loopbackServer"; exit 1; }
[ -f "$packageArchive" ] || { echo "no package archive at $packageArchive"; exit 1; }

# shellcheck source=standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"
package="$title-$newVersion-Linux.zip"

cat >"$home/updateinfo.json" <<JSON
{"server": "@HOST@",
 "products": [{"name": "$title", "version": "$newVersion", "whatsnew": ["Cleaner notes", "Faster start"]}]}
JSON
startLoopbackServer --ticket "$ticket" --user-file "app/$package" "$packageArchive"

# The downloads folder the desktop names (xdg-user-dir reads this file).
downloads="$home/Fetched"
mkdir -p "$downloads" "$home/.config"
echo 'XDG_DOWNLOAD_DIR="$HOME/Fetched"' >"$home/.config/user-dirs.dirs"

# Points of the editor: the footer's update button (791, 1, 123, 26 in the footer, the page 4 px
# down); on the updates page (4 px down) "Download" at (278, 507, 130, 26) and "Continue" at
# (778, 507, 130, 26), the line across at 13 units (338) in 0xff555555; the footer's ground.
updateX=852 updateY=18
downloadX=343 downloadY=524
continueX=843 continueY=524
lineX=200 lineY=342
footerX=500 footerY=14

# How many lines of the program's logs match the pattern.
logCount() {
    find "$settingsFolder" -name "* Log *.txt" -exec cat {} + 2>/dev/null | tr -d '\r' | grep -cE "$1" || true
}

# Polls the colour of a point until it holds (0) or the time is up (1); the screenshot stays.
awaitColour() {
    local picture="$1" px="$2" py="$3" colour="$4"
    for _ in $(seq 60); do
        "$windowCheck" colour "$window" "$screenshots/$picture.png" "$(windowX "$px")" "$(windowY "$py")" \
            "$colour" 8 >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    "$windowCheck" colour "$window" "$screenshots/$picture.png" "$(windowX "$px")" "$(windowY "$py")" "$colour" 8
}

# Waits until the update check has announced the new version (the footer's button reads, kept as
# the picture "<name>-button"), then clicks it and waits for the page's line.
openUpdatesPage() {
    local picture="$1" button=""
    for _ in $(seq 100); do
        "$windowCheck" readable "$window" "$screenshots/$picture-button.png" "$(windowX 793)" "$(windowY 5)" 119 26 \
            >/dev/null 2>&1 && button=shown && break
        sleep 0.1
    done
    [ -n "$button" ] || { echo "the footer shows no update button"; exit 1; }
    clickAt "$updateX" "$updateY"
    awaitColour "$picture" "$lineX" "$lineY" 555555 || { echo "the update button opened no updates page"; exit 1; }
}

#==== First start: no ticket, so "Download" asks for the e-mail address.
writeSettings
export PELVANORE_UPDATE_SERVER="$base/"
startStandalone
awaitEditor
focusWindow
stops="$(logCount '^>>$')"
openUpdatesPage standalone-updates-page
[ "$(logCount '^>>$')" -eq $((stops + 1)) ] || { echo "recognition did not stop once when the page opened"; exit 1; }

clickAt "$downloadX" "$downloadY"
# The login dialog (500 wide, centred): its e-mail field 52 + 39 below the dialog's top.
for _ in $(seq 50); do grep -rqs "POST hello" "$settingsFolder" && break; sleep 0.1; done
dialogTop=$(((editorHeight - 260) / 2))
awaitColour standalone-updates-login 262 $((dialogTop + 127)) c8c8c8 || { echo "Download opened no login"; exit 1; }
# Its third status line (52 + 3u + 2u below its top) reads only after a sent address.
thirdLineY=$((dialogTop + 52 + 78 + 52))
thirdLineReads() {
    "$windowCheck" readable "$window" "$screenshots/$1.png" "$(windowX 262)" "$(windowY "$thirdLineY")" 476 26 \
        >/dev/null 2>&1
}
! thirdLineReads standalone-updates-login || { echo "the login shows its success lines too early"; exit 1; }
clickAt 400 $((dialogTop + 52 + 39 + 13))
xdotool type --delay 20 "player@example.com"
xdotool key Return
for _ in $(seq 50); do thirdLineReads standalone-updates-login-sent && break; sleep 0.1; done
thirdLineReads standalone-updates-login-sent || { echo "the login showed no success lines"; exit 1; }
grep -rqs "POST renew" "$settingsFolder" || { echo "the address was not sent"; exit 1; }
stopStandalone

#==== Second start: the ticket the server knows.
writeSettings "<VALUE name=\"serverslot\" val=\"$ticket\"/>"
startStandalone
awaitEditor
focusWindow
openUpdatesPage standalone-updates-page-ticket
before="$("$windowCheck" digest "$window" "$screenshots/standalone-updates-page-ticket.png" \
    "$(windowX 278)" "$(windowY 511)" 130 26)"

clickAt "$downloadX" "$downloadY"
xdotool mousemove "$(screenX 900)" "$(screenY 640)"
for _ in $(seq 100); do [ -f "$downloads/$package" ] && break; sleep 0.1; done
[ -f "$downloads/$package" ] || { echo "no $package in the downloads folder"; ls -la "$downloads"; exit 1; }
cmp -s "$downloads/$package" "$packageArchive" || { echo "the saved package differs from the served one"; exit 1; }
ready=""
for _ in $(seq 30); do
    ready="$("$windowCheck" digest "$window" "$screenshots/standalone-updates-ready.png" \
        "$(windowX 278)" "$(windowY 511)" 130 26)"
    [ "$ready" != "$before" ] && break
    sleep 0.1
done
[ "$ready" != "$before" ] || { echo "\"Ready To Install\" did not replace \"Download\""; exit 1; }
unzip -tq "$downloads/$package" >/dev/null 2>&1 || python3 -c "import zipfile,sys; zipfile.ZipFile(sys.argv[1]).testzip()" \
    "$downloads/$package" || { echo "the package is no archive"; exit 1; }
[ "$(find "$downloads" -mindepth 1 | wc -l)" -eq 1 ] || { echo "the package was opened or other files written:"; ls -la "$downloads"; exit 1; }

starts="$(logCount '^<<$')"
clickAt "$continueX" "$continueY"
awaitColour standalone-updates-continued "$footerX" "$footerY" 303030 ||
    { echo "Continue did not bring the panel back"; exit 1; }
# (At least once more: on a busy machine the start-up's own "<<" may reach the log only now.)
for _ in $(seq 100); do [ "$(logCount '^<<$')" -gt "$starts" ] && break; sleep 0.1; done
[ "$(logCount '^<<$')" -gt "$starts" ] || { echo "recognition did not start again when the page went"; exit 1; }
stopStandalone
unset PELVANORE_UPDATE_SERVER

stopLoopbackServer
grep -q "^renew sound:" "$home/server.log" || { echo "the server recorded no sound renew:"; cat "$home/server.log"; exit 1; }
[ "$(grep -c "^renew " "$home/server.log")" -eq 1 ] || { echo "not one renew:"; cat "$home/server.log"; exit 1; }
echo "ok: the updates page asked for the address without a ticket and saved $package with one"
