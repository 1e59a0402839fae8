#!/usr/bin/env bash
# The LV2 plug-in at rest in a real host: jalv (no editor) on a dummy JACK server of the check's
# own, on a display of its own, in a home of its own. Once the start-up has finished, the thread
# that runs JUCE's message loop (the one whose stack holds JUCE's plug-in message thread) must
# sleep while nothing is queued: over a span of spanSeconds it may go to sleep at most
# maxSleepsPerSecond times a second (JUCE's own loop sleeps a millisecond at a time, near a thousand
# times a second; at rest the thread wakes for the heartbeat's idle beat and, rarely, its rest's timeout),
# and every thread but the host's process thread (a call per block) stays under the same bound. Then jalv.gtk3 opens
# the editor, where the host drives the loop, and closes again when told to, so the rest lets the
# wrapper stop and restart its thread. Skipped (exit 77) without jackd, jalv, Xvfb or gdb.
set -euo pipefail
source "$(dirname "$0")/jack_private_shm.sh" "$@"
source "$(dirname "$0")/own_servers.sh"
bundle="$1"
uri="$2"
settleSeconds=6   # the start-up's three ticks come one second apart
spanSeconds=4
maxSleepsPerSecond=100
blocksPerSecond=188   # 48000 / 256, the host's process thread
editorSeconds=6

for tool in jackd jalv jalv.gtk3 Xvfb gdb; do
    command -v "$tool" >/dev/null 2>&1 || { echo "needs $tool: skipped"; exit 77; }
done
[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }

home="$(mktemp -d)"
hostPid=""
cleanup() {
    stopProcess "$hostPid"
    stopProcess "$jackdPid"
    stopProcess "$xvfbPid"
    rm -rf "$home"
}
trap cleanup EXIT

startXServer "$home"
startJackServer "lv2idle$$" "$home/jackd.log"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"

# jalv's console reads commands until its input ends: a fifo held open keeps it running.
mkfifo "$home/input"
exec 4<>"$home/input"
jalv -x -n lv2idle "$uri" <"$home/input" >"$home/jalv.log" 2>&1 &
hostPid=$!
sleep "$settleSeconds"
kill -0 "$hostPid" 2>/dev/null || { echo "jalv ended:"; cat "$home/jalv.log"; exit 1; }

# The message thread: the one whose stack runs JUCE's plug-in message thread.
messageThread=$(gdb -batch -p "$hostPid" -ex "thread apply all bt" 2>/dev/null |
    awk '/^Thread /{ match($0, /LWP [0-9]+/); lwp = substr($0, RSTART + 4, RLENGTH - 4) }
         /MessageThread::run/ && ! found { print lwp; found = 1 }')
[ -n "$messageThread" ] || { echo "no thread runs JUCE's plug-in message thread"; exit 1; }

sleeps() { for t in /proc/"$hostPid"/task/*; do echo "$(basename "$t") $(awk '/^voluntary_ctxt_switches/{print $2}' "$t/status")"; done; }
before=$(sleeps)
sleep "$spanSeconds"
after=$(sleeps)

# The busiest thread but the message thread is the host's process thread: a call per block.
rates=$(join <(sort <<<"$before") <(sort <<<"$after") | awk -v span="$spanSeconds" '{ print $1, int(($3 - $2) / span) }')
processThread=$(grep -v "^$messageThread " <<<"$rates" | sort -k2 -n -r | head -n 1 | cut -d' ' -f1)
failed=0
while read -r tid rate; do
    name=$(cat "/proc/$hostPid/task/$tid/comm" 2>/dev/null || echo gone)
    limit=$maxSleepsPerSecond
    role="thread $tid ($name)"
    [ "$tid" = "$messageThread" ] && role="the message thread $tid"
    if [ "$tid" = "$processThread" ]; then
        role="the process thread $tid"
        limit=$((2 * blocksPerSecond))
    fi
    echo "$role: $rate sleeps a second"
    if [ "$rate" -gt "$limit" ]; then
        echo "  more than $limit a second at rest"
        failed=1
    fi
done <<<"$rates"
[ "$failed" = 0 ] || exit 1

# The editor: the host drives the loop while it is open; a host that ends closes it.
exec 4>&-
kill "$hostPid"; wait "$hostPid" 2>/dev/null || true; hostPid=""
jalv.gtk3 -n lv2idlegtk "$uri" >"$home/jalv-gtk.log" 2>&1 &
hostPid=$!
sleep "$editorSeconds"
kill -0 "$hostPid" 2>/dev/null || { echo "jalv.gtk3 ended with the editor open:"; cat "$home/jalv-gtk.log"; exit 1; }
kill "$hostPid"
for _ in $(seq 50); do kill -0 "$hostPid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$hostPid" 2>/dev/null; then
    echo "jalv.gtk3 did not end within 5 s of being told to, with the editor open"
    exit 1
fi
hostPid=""
echo "at rest in jalv the plug-in's message thread sleeps, and jalv.gtk3 opens and closes its editor"
