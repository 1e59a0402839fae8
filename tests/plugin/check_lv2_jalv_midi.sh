#!/usr/bin/env bash
# Runs the LV2 bundle in jalv on a dummy JACK server of its own, with no editor ever opened, and
# drives it as a MIDI controller would (tests/plugin/jack_midi_sender.py). It checks that
#  - a Program Change reaches the engine and loads the patch it selects ("Program Change 7", then
#    "Load Patch: 007 _Learn"): the plug-in's own heartbeat runs the engine's message-thread work;
#  - the controller that patch has learned for "master gain" is taken by the heartbeat: sent after
#    the load, it leaves the plug-in running (the control's move is proven in-process,
#    MCPluginHeartbeatTest);
#  - a machine without an ALSA sequencer is said once in the log, not every rescan on the terminal.
set -euo pipefail
source "$(dirname "$0")/jack_private_shm.sh" "$@"
bundle="$(realpath "$1")"
uri="$2"
product="$3"
sender="$(dirname "$0")/jack_midi_sender.py"
startupSeconds=6   # the start-up's three one-second ticks, with room for a loaded machine
learnedController=20

[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
command -v jalv >/dev/null && command -v jackd >/dev/null || { echo "needs jalv and jackd (scripts/setup.sh)"; exit 1; }

home="$(mktemp -d)"
server="pelvanore-check-$$"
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

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 >"$home/jackd.txt" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.2
done
jack_lsp >/dev/null 2>&1 || { echo "the dummy JACK server did not start"; cat "$home/jackd.txt"; exit 1; }

# A numbered patch for program 7 that has learned controller 20 for the master gain.
patches="$home/.config/Pelvanore/BassPatches"
mkdir -p "$patches"
echo "<patch><midilearn><master-gain-cc value=\"$learnedController\"/></midilearn></patch>" >"$patches/007 _Learn.opatch"

# jalv reads its console commands from standard input: it gets a pipe that stays open and silent.
mkfifo "$home/console"
jalv -n dun "$uri" <"$home/console" >"$home/jalv.txt" 2>&1 &
pids+=($!)
exec 3>"$home/console"

log="$home/.config/Pelvanore/$product Log LV2.txt"
for _ in $(seq 1 $((startupSeconds * 10))); do
    grep -qa "^<<" "$log" 2>/dev/null && break
    sleep 0.1
done
grep -qa "^<<" "$log" || { echo "the start-up did not finish in jalv"; cat "$home/jalv.txt"; exit 1; }

/usr/bin/python3 "$sender" dun:in midi:c0,07 wait:1.0 "$(printf "midi:b0,%x,0" "$learnedController")" \
    "$(printf "midi:b0,%x,7f" "$learnedController")" wait:0.5

tr -d '\r' <"$log" | grep -qx "Program Change 7" || { echo "the log lacks \"Program Change 7\""; cat "$log"; exit 1; }
tr -d '\r' <"$log" | grep -qx "Load Patch: 007 _Learn" || { echo "the log lacks \"Load Patch: 007 _Learn\""; cat "$log"; exit 1; }
kill -0 "${pids[1]}" 2>/dev/null || { echo "jalv ended"; cat "$home/jalv.txt"; exit 1; }

# Without a sequencer (no sound devices), one line in the log and nothing from ALSA on the terminal.
if [ ! -e /dev/snd/seq ]; then
    if grep -qa "seq_hw" "$home/jalv.txt"; then echo "ALSA's sequencer errors reached the terminal:"; cat "$home/jalv.txt"; exit 1; fi
    [ "$(grep -ca "no MIDI sequencer" "$log")" = 1 ] || { echo "the missing sequencer is not said once in the log"; cat "$log"; exit 1; }
fi

echo "jalv without an editor: a program change loaded its patch and its learned controller was taken"
