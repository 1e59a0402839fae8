# Sourced by the checks that play MIDI machine scripts in console jalv on a dummy JACK server of
# their own in sync mode (jackd -S: a slow client lengthens the cycle it runs in), after they have
# set bundle, uri and product. It checks the tools, makes a fresh home ($home, with the
# plug-in's folder $settings and its log $log, removed at the end), starts the server (named
# $PELVANORE_JACK_SERVER, else pelvanore-<kind>-<pid>) and ends at exit every process whose id is
# in pids, the latest first: jalv closes its JACK client while the server still runs (a client
# closed after its server waits in libjack for good). Then:
#  - addScriptPatch PROGRAM NAME: a patch "<PROGRAM as three digits> _NAME" with the script NAME
#    of $settings/MIDIMachines in the first MIDI machine slot;
#  - startConsoleJalv CLIENT: an empty start patch, jalv as CLIENT reading a silent console, until
#    the plug-in's start-up has finished (its process id in jalvPid);
#  - alive WHAT: ends the check when jalv has ended;
#  - loadProgram CLIENT PROGRAM NAME: a program change to the patch addScriptPatch made, until the
#    log says it loaded.
kind="$1"
[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
for tool in jalv jackd; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/setup.sh)"; exit 1; }
done

sender="$(dirname "${BASH_SOURCE[0]}")/jack_midi_sender.py"
startupSeconds=6 # the start-up's three one-second ticks, with room for a loaded machine
home="$(mktemp -d)"
server="${PELVANORE_JACK_SERVER:-pelvanore-$kind-$$}"
pids=()
cleanup() {
    exec 3>&- || true
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$home"
}
trap cleanup EXIT

export HOME="$home" XDG_CONFIG_HOME="$home/.config" JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1
export LV2_PATH="$(dirname "$bundle")"
unset DISPLAY

# shellcheck source=SCRIPTDIR/own_servers.sh
source "$(dirname "${BASH_SOURCE[0]}")/own_servers.sh"
startJackServer "$server" "$home/jackd.txt" 256 -S
pids+=("$jackdPid")

settings="$home/.config/Pelvanore"
log="$settings/$product Log LV2.txt"
mkdir -p "$settings/MIDIMachines" "$settings/BassPatches"

addScriptPatch() {
    printf '<patch><midimachine1 value="%s"/></patch>\n' "$2" >"$settings/BassPatches/$(printf '%03d' "$1") _$2.opatch"
}

startConsoleJalv() {
    echo "<patch/>" >"$settings/BassPatches/Start.opatch"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="patch" val="Start"/>\n</PROPERTIES>\n' \
        >"$settings/$product.settings"

    # jalv reads its console commands from standard input: a pipe that stays open and silent.
    mkfifo "$home/console"
    exec 3<>"$home/console"
    jalv -n "$1" "$uri" <"$home/console" 3>&- >"$home/jalv.txt" 2>&1 &
    jalvPid=$!
    pids+=("$jalvPid")
    for _ in $(seq 1 $((startupSeconds * 10))); do
        grep -qa "^<<" "$log" 2>/dev/null && break
        sleep 0.1
    done
    grep -qa "^<<" "$log" || { echo "the start-up did not finish in jalv"; cat "$home/jalv.txt"; exit 1; }
}

alive() { kill -0 "$jalvPid" 2>/dev/null || { echo "jalv ended ($1):"; tail -n 20 "$home/jalv.txt"; exit 1; }; }

loadProgram() {
    local patch
    patch="$(printf '%03d' "$2") _$3"
    /usr/bin/python3 "$sender" "$1:in" "$(printf "midi:c0,%02x" "$2")" wait:0.5
    for _ in $(seq 1 300); do
        tr -d '\r' <"$log" | grep -cx "Load Patch: $patch" >/dev/null && break
        sleep 0.1
    done
    tr -d '\r' <"$log" | grep -cx "Load Patch: $patch" >/dev/null || { echo "program $2 did not load $patch"; tail -n 20 "$log"; exit 1; }
    alive "$3 loaded"
}
