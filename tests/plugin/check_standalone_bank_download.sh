#!/usr/bin/env bash
# Starts the Standalone with the terms accepted, its update check pointed at the loopback server
# (whose update file announces the sound bank "Strings" at the server's own "/banks/Strings.zip")
# and the start-up switch that offers that bank's download, and checks what a user sees:
#  - the log names the version file at the server ("Update URL: http://127.0.0.1:PORT/...");
#  - the dialog "Missing: Strings (SFZ)" shows the row "Download Strings";
#  - a click on it downloads and installs the bank: the row reads "You got it!", the bank lies in
#    the home's "SampleBanks/Strings", and the renderer in that home lists "Strings (SFZ)";
#  - the downloaded archive does not stay in "Temp";
# then starts it again, over a staging folder and an archive a killed install left, offering the
# bank "Strings Update", whose archive (at "/banks/v2/Strings.zip") is damaged: an entry declares
# 1 000 bytes and unpacks to 32 MB. It checks that
#  - the start removed the leftovers (and logged it);
#  - the click is refused with its reason: the log has "Sample bank Strings Update: Broken
#    download: The download is damaged: big.wav is larger than the archive says.", the box shows
#    (screenshot standalone-bank-download-refused.png), the installed "Strings" is as it was and
#    nothing is left in "SampleBanks" or "Temp";
#  - the server saw one GET of the version file and one POST of a bank per start.
# Screenshots are kept in the screenshot folder. Skipped (exit 77) without a display.
set -euo pipefail
version="$5"
loopbackServer="$6"
bankArchive="$7"
renderer="$8"

[ -x "$loopbackServer" ] || { echo "no loopback server at $loopbackServer"; exit 1; }
[ -f "$bankArchive" ] || { echo "no bank archive at $bankArchive"; exit 1; }
[ -x "$renderer" ] || { echo "no renderer at $renderer"; exit 1; }

# shellcheck source=standalone_session.sh
source "$(dirname "$0")/standalone_session.sh"

damagedArchive="$(dirname "$bankArchive")/damaged-size.zip"
[ -f "$damagedArchive" ] || { echo "no damaged bank archive at $damagedArchive"; exit 1; }

cat >"$home/updateinfo.json" <<JSON
{"server": "@HOST@", "products": [{"name": "$title", "version": "$version"}],
 "samplebanks": [{"name": "Strings", "format": "SFZ", "version": "1", "download": "@BASE@/banks/Strings.zip",
                  "copyright": "Jane Doe"},
                 {"name": "Strings Update", "format": "SFZ", "version": "2", "download": "@BASE@/banks/v2/Strings.zip",
                  "copyright": "Jane Doe"}]}
JSON
startLoopbackServer --bank Strings.zip "$bankArchive" --bank v2/Strings.zip "$damagedArchive"

# Starts the Standalone with the loopback server offering the named bank, and gives it the focus.
startOffering() {
    export PELVANORE_UPDATE_SERVER="$base/" PELVANORE_OFFER_BANK="$1"
    startStandalone
    awaitEditor
    focusWindow
    unset PELVANORE_UPDATE_SERVER PELVANORE_OFFER_BANK
}

# Waits up to 5 s for the line in the program's log.
awaitLogLine() {
    for _ in $(seq 50); do grep -rqsF "$1" "$settingsFolder" && break; sleep 0.1; done
    grep -rqsF "$1" "$settingsFolder" || { echo "the log has no line \"$1\""; exit 1; }
}

writeSettings
startOffering "Strings"

expected="Update URL: $base/downloads/updateinfo.json"
awaitLogLine "$expected"

# The dialog (250, 281, 500, 105): its title, then the row at (250, 333, 500, 40), all button.
buttonX=500 buttonY=353
# The button in palette colour 8 (0xffee8434) above its middle, where its bar is not shaded.
buttonColour=ee8434
for _ in $(seq 50); do
    "$windowCheck" colour "$window" "$screenshots/standalone-bank-download-offered.png" \
        "$(windowX 262)" "$(windowY 341)" "$buttonColour" 8 >/dev/null 2>&1 && break
    sleep 0.1
done
"$windowCheck" colour "$window" "$screenshots/standalone-bank-download-offered.png" \
    "$(windowX 262)" "$(windowY 341)" "$buttonColour" 8 || { echo "no download row was offered"; exit 1; }
offered="$("$windowCheck" digest "$window" "$screenshots/standalone-bank-download-offered.png" \
    "$(windowX 300)" "$(windowY 337)" 400 32)"

clickAt "$buttonX" "$buttonY"
xdotool mousemove "$(screenX 900)" "$(screenY 600)"
installed="$settingsFolder/SampleBanks/Strings/Strings.sfz"
for _ in $(seq 100); do [ -f "$installed" ] && break; sleep 0.1; done
[ -f "$installed" ] || { echo "the bank was not installed at $installed"; exit 1; }
sleep 0.5
finished="$("$windowCheck" digest "$window" "$screenshots/standalone-bank-download-done.png" \
    "$(windowX 300)" "$(windowY 337)" 400 32)"
[ "$offered" != "$finished" ] || { echo "the row did not change after the download"; exit 1; }

stopStandalone
HOME="$home" XDG_CONFIG_HOME="$home/.config" "$renderer" --list-modules >"$home/modules.log" 2>&1 ||
    { echo "the renderer failed:"; tail -20 "$home/modules.log"; exit 1; }
grep -q "Strings (SFZ)" "$home/modules.log" || { echo "the renderer does not list Strings (SFZ)"; exit 1; }

banks="$settingsFolder/SampleBanks"
temp="$settingsFolder/Temp"
[ -z "$(ls -A "$temp" 2>/dev/null)" ] || { echo "the archive stayed in Temp:"; ls -la "$temp"; exit 1; }

# What an install killed half-way leaves: its staging folder (of a process that no longer runs)
# and its download.
leftover="$banks/.incoming-999999999-0123456789abcdef"
mkdir -p "$leftover/samples"
echo "half" >"$leftover/samples/a.wav"
mkdir -p "$temp"
echo "zip" >"$temp/.download-999999999-0123456789abcdef-Strings.zip"
sfzBefore="$(md5sum <"$installed")"

startOffering "Strings Update"

removed="Removed the unfinished sample bank install $leftover"
awaitLogLine "$removed"
[ ! -e "$leftover" ] || { echo "the start left the staging folder $leftover"; exit 1; }
[ -z "$(ls -A "$temp" 2>/dev/null)" ] || { echo "the start left the download in Temp:"; ls -la "$temp"; exit 1; }

for _ in $(seq 50); do
    "$windowCheck" colour "$window" "$screenshots/standalone-bank-download-damaged-offered.png" \
        "$(windowX 262)" "$(windowY 341)" "$buttonColour" 8 >/dev/null 2>&1 && break
    sleep 0.1
done
"$windowCheck" colour "$window" "$screenshots/standalone-bank-download-damaged-offered.png" \
    "$(windowX 262)" "$(windowY 341)" "$buttonColour" 8 || { echo "no download row for the update"; exit 1; }

clickAt "$buttonX" "$buttonY"
xdotool mousemove "$(screenX 900)" "$(screenY 600)"
refusal="Sample bank Strings Update: Broken download: The download is damaged: big.wav is larger than the archive says."
for _ in $(seq 100); do grep -rqsF "$refusal" "$settingsFolder" && break; sleep 0.1; done
grep -rqsF "$refusal" "$settingsFolder" || { echo "the log has no line \"$refusal\""; exit 1; }

# The box comes with the window's next tick; its text is the same as the log's.
sleep 1
"$windowCheck" digest "$window" "$screenshots/standalone-bank-download-refused.png" 0 0 16 16 >/dev/null
[ "$(md5sum <"$installed")" = "$sfzBefore" ] || { echo "the installed bank changed"; exit 1; }
[ "$(ls -A "$banks")" = "Strings" ] || { echo "the banks folder holds more than Strings:"; ls -la "$banks"; exit 1; }
[ ! -e "$banks/Strings/big.wav" ] || { echo "the damaged file reached the bank"; exit 1; }
[ -z "$(ls -A "$temp" 2>/dev/null)" ] || { echo "the refused archive stayed in Temp:"; ls -la "$temp"; exit 1; }
stopStandalone

stopLoopbackServer
grep -q "^4 requests served" "$home/server.log" || { echo "the server saw other requests:"; cat "$home/server.log"; exit 1; }
echo "ok: the bank downloaded from the row, installed and listed; a damaged one was refused with its reason"
