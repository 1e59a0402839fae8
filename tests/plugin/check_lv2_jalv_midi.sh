#!/usr/bin/env bash
# Runs the LV2 bundle in jalv on a dummy JACK server of its own, with no editor ever opened, and
# drives it as a MIDI controller would (tests/plugin/jack_midi_sender.py). It checks that
#  - with DISPLAY naming an X server of the check's own, jalv holds no connection to it once the
#    start-up has finished (ss), and killing that server ends neither jalv nor the plug-in: the
#    rest of the check runs without it;
#  - a Program Change sent as soon as the plug-in's MIDI input exists, before the start-up restores
#    the rack, reaches the engine and loads the patch it selects ("Program Change 7", then
#    "Load Patch: 007 _Learn"), and the start-up's restore does not replace it with the settings'
#    patch ("Start"): the plug-in's own heartbeat runs the engine's message-thread work;
#  - once a note has played that patch's reverb, no thread of jalv runs at a real-time priority
#    above the host's process thread (/proc/PID/task/*/sched; the JACK server runs in real time
#    where the system permits it), and the reverb's two workers ("v") run one below it (or
#    ordinarily, with a process thread that runs ordinarily);
#  - the plug-in's latency reaches jalv (its latency port, which jalv gives its JACK output ports):
#    with that patch's dry guitar held back by a master sync of syncMs while its instrument plays,
#    that many milliseconds; none once program 3 has loaded an empty patch;
#  - the same Program Change again is ignored, and says so in the log;
#  - a numbered patch saved after the first Program Change ("003 _Mine") is loaded by its program;
#  - the controller that patch has learned for "master gain" is taken by the heartbeat: sent after
#    the load, it leaves the plug-in running (the control's move is proven in-process,
#    MCPluginHeartbeatTest);
#  - a machine without an ALSA sequencer is said once in the log, not every rescan on the terminal.
set -euo pipefail
source "$(dirname "$0")/jack_private_shm.sh" "$@"
# shellcheck source=SCRIPTDIR/own_servers.sh
source "$(dirname "$0")/own_servers.sh"
bundle="$(realpath "$1")"
uri="$2"
product="$3"
sender="$(dirname "$0")/jack_midi_sender.py"
startupSeconds=6   # the start-up's three one-second ticks, with room for a loaded machine
learnedController=20
syncMs=10
rate=48000 # the JACK server's (own_servers.sh)

[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
for tool in jalv jackd Xvfb ss; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/setup.sh)"; exit 1; }
done

home="$(mktemp -d)"
server="${PELVANORE_JACK_SERVER:-pelvanore-check-$$}"
pids=()
cleanup() {
    exec 3>&- || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT

export HOME="$home" XDG_CONFIG_HOME="$home/.config" JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1
export LV2_PATH="$(dirname "$bundle")"

# An X server of the check's own, for DISPLAY, which the check kills mid-run.
Xvfb -displayfd 4 -screen 0 640x480x24 -nolisten tcp 4>"$home/display" >/dev/null 2>&1 &
xvfbPid=$!
pids+=($xvfbPid)
for _ in $(seq 1 100); do [ -s "$home/display" ] && break; sleep 0.05; done
[ -s "$home/display" ] || { echo "Xvfb did not start"; exit 1; }
displayNumber=$(head -n 1 "$home/display")
export DISPLAY=":$displayNumber"

# How many connections process $1 holds to the X server of DISPLAY (ss: the server's ends whose
# peers are the process's sockets).
xConnections() {
    ss -xpn | awk -v process="pid=$1," -v socket="/tmp/.X11-unix/X$displayNumber" '
        $5 == socket || $5 == "@" socket { server[$8] = 1 }
        index($0, process) { own[$6] = 1 }
        END { n = 0; for (s in own) if (s in server) n++; print n }'
}

startJackServer "$server" "$home/jackd.txt"
pids+=("$jackdPid")

# A numbered patch for program 7 that has learned controller 20 for the master gain and plays an
# electric piano into a reverb, its dry guitar (through the "Direct" stomp effect) waiting syncMs
# for it, and the patch the settings name for the start-up.
settings="$home/.config/Pelvanore"
patches="$settings/BassPatches"
mkdir -p "$patches"
cat >"$patches/007 _Learn.opatch" <<EOF
<patch><midilearn><master-gain-cc value="$learnedController"/></midilearn>
  <instrument-64 value="MDA E-Piano"/><instrument-32 value="MDA E-Piano"/><reverb value="Reverb"/>
  <stomp-effect-64 value="Direct"/><stomp-effect-32 value="Direct"/><master-sync value="$syncMs"/></patch>
EOF
echo "<patch/>" >"$patches/Start.opatch"
printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="patch" val="Start"/>\n</PROPERTIES>\n' \
    >"$settings/$product.settings"

log="$settings/$product Log LV2.txt"
loadedPatches() { tr -d '\r' <"$log" | sed -n 's/^Load Patch: //p'; }

# The latency jalv gives the plug-in's first output port, from the plug-in's latency port, once it
# is $1 (waited for up to 3 s).
latencyBecomes() {
    for _ in $(seq 1 30); do [ "$(latency)" = "$1" ] && return 0; sleep 0.1; done
    [ "$(latency)" = "$1" ]
}
latency() { jack_lsp -l dun:audio_out_1 | awk '/playback latency/ { print $6 }'; }

# jalv reads its console commands from standard input: it gets a pipe that stays open and silent
# (this script holds it open; jalv ends when the script closes it).
# The Program Change goes out as soon as jalv's MIDI input exists (the sender starts first and
# waits for it); should a loaded machine let the start-up restore the rack before it arrives, jalv
# is started again (three times at most).
mkfifo "$home/console"
exec 3<>"$home/console"
for attempt in 1 2 3; do
    : >"$log"
    /usr/bin/python3 "$sender" dun:in midi:c0,07 3>&- &
    senderPid=$!
    pids+=("$senderPid")
    sleep 0.5 # the sender's client is up
    jalv -n dun "$uri" <"$home/console" 3>&- >"$home/jalv.txt" 2>&1 &
    jalvPid=$!
    pids+=("$jalvPid")
    wait "$senderPid" || { echo "the Program Change could not be sent"; exit 1; }

    for _ in $(seq 1 $((startupSeconds * 10))); do
        grep -qa "^<<" "$log" 2>/dev/null && break
        sleep 0.1
    done
    grep -qa "^<<" "$log" || { echo "the start-up did not finish in jalv"; cat "$home/jalv.txt"; exit 1; }
    sleep 1

    # Before the restore: the Program Change's line comes before any load of the settings' patch.
    beforeRestore=$(tr -d '\r' <"$log" | awk '! said && /^Program Change 7$/ { print "yes"; said = 1 } ! said && /^Load Patch: Start$/ { print "no"; said = 1 }')
    [ "$beforeRestore" = yes ] && break
    echo "attempt $attempt: the Program Change came after the start-up's restore; jalv starts again"
    kill "$jalvPid" 2>/dev/null || true
    wait "$jalvPid" 2>/dev/null || true
done
[ "$beforeRestore" = yes ] || { echo "no Program Change arrived before the start-up's restore"; cat "$log"; exit 1; }
[ "$(loadedPatches | tail -n 1)" = "007 _Learn" ] ||
    { echo "the start-up undid the Program Change; loads: $(loadedPatches | tr '\n' ',')"; exit 1; }

# No editor, no X connection; and the X server going away changes nothing.
connections=$(xConnections "$jalvPid")
[ "$connections" = 0 ] || { echo "jalv holds $connections connection(s) to $DISPLAY without an editor"; exit 1; }
kill "$xvfbPid"
wait "$xvfbPid" 2>/dev/null || true
sleep 0.5
kill -0 "$jalvPid" 2>/dev/null || { echo "jalv ended with the X server:"; cat "$home/jalv.txt"; exit 1; }

expected=$((rate * syncMs / 1000))
latencyBecomes "$expected" || { echo "jalv was given a latency of $(latency) samples, not the master sync's $expected"; exit 1; }

# A note through that patch: the electric piano plays into the reverb, whose workers compute its far
# tail. Then each thread's name, real-time priority (0: none) and context switches, twice a second
# apart: the host's process thread is the one that switches most (a block at a time).
/usr/bin/python3 "$sender" dun:in midi:90,28,7f wait:0.5 midi:80,28,0 wait:0.5
threads() {
    for task in /proc/"$jalvPid"/task/*; do
        awk -v id="$(basename "$task")" -v name="$(tr ' ' _ <"$task/comm")" -v switches="$(awk '/^voluntary_ctxt_switches/{ print $2 }' "$task/status")" '
            $1 == "policy" { policy = $3 } $1 == "prio" { prio = $3 }
            END { print id, name, (policy == 1 || policy == 2) ? 99 - prio : 0, switches }' "$task/sched"
    done
}
before=$(threads)
sleep 1
after=$(threads)
table=$(join <(sort <<<"$before") <(sort <<<"$after") | awk '{ print $1, $2, $6, $7 - $4 }')
processThread=$(sort -k4 -n -r <<<"$table" | head -n 1)
processPriority=$(cut -d' ' -f3 <<<"$processThread")
workerPriority=$((processPriority > 1 ? processPriority - 1 : processPriority))
echo "the host's process thread: $processThread (id, name, real-time priority, switches a second)"
awk -v process="$(cut -d' ' -f1 <<<"$processThread")" -v top="$processPriority" -v worker="$workerPriority" '
    $1 != process && $3 > top { print "thread " $1 " (" $2 ") runs at real-time priority " $3 ", above the process thread (" top ")"; bad = 1 }
    $2 == "v" { workers++; if ($3 != worker) { print "reverb worker " $1 " runs at real-time priority " $3 ", not " worker; bad = 1 } }
    END { if (workers != 2) { print workers + 0 " reverb workers, not 2"; bad = 1 } exit bad }' <<<"$table" || exit 1

# The same Program Change again is ignored, and said; the learned controller; then a patch saved
# meanwhile is found by its program.
echo "<patch/>" >"$patches/003 _Mine.opatch"
/usr/bin/python3 "$sender" dun:in midi:c0,07 wait:1.0 "$(printf "midi:b0,%x,0" "$learnedController")" \
    "$(printf "midi:b0,%x,7f" "$learnedController")" wait:0.5 midi:c0,03 wait:1.0

tr -d '\r' <"$log" | grep -cx "Program Change ignored: the patch 007 _Learn is already loaded" >/dev/null ||
    { echo "the repeated Program Change was not said to be ignored"; cat "$log"; exit 1; }
[ "$(loadedPatches | tail -n 1)" = "003 _Mine" ] ||
    { echo "Program Change 3 did not load the patch saved meanwhile; loads: $(loadedPatches | tr '\n' ',')"; exit 1; }
kill -0 "$jalvPid" 2>/dev/null || { echo "jalv ended"; cat "$home/jalv.txt"; exit 1; }
latencyBecomes 0 || { echo "the empty patch left jalv a latency of $(latency) samples"; exit 1; }

# Without a sequencer (no sound devices), one line in the log and nothing from ALSA on the terminal.
if [ ! -e /dev/snd/seq ]; then
    if grep -qa "seq_hw" "$home/jalv.txt"; then echo "ALSA's sequencer errors reached the terminal:"; cat "$home/jalv.txt"; exit 1; fi
    [ "$(grep -ca "no MIDI sequencer" "$log")" = 1 ] || { echo "the missing sequencer is not said once in the log"; cat "$log"; exit 1; }
fi

echo "jalv without an editor: no X connection, the X server's end changed nothing, the reverb's workers below the host's process thread, program changes during and after the start-up loaded their patches, the learned controller was taken and jalv was given the latency"
