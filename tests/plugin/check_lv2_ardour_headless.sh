#!/usr/bin/env bash
# The LV2 bundle in headless Ardour (ardour7-lua on its dummy audio backend at 48 kHz, with
# tests/plugin/ardour_headless.lua), with DISPLAY naming an X server of the check's own and a
# start-up patch whose dry guitar waits syncMs for its instrument. Checks that
#  - Ardour lists the plug-in under the label lv2core gives the plug-in's class (the class IRI is
#    the second argument);
#  - Ardour holds no connection to that X server (ss) once the plug-in is on its track, and goes on
#    when the server is killed: it saves and closes its session and ends with status 0;
#  - Ardour sees the plug-in's latency: the master sync's milliseconds at 48 kHz, before and after.
# Skipped (exit 77) without ardour7-lua or Xvfb.
set -euo pipefail
bundle="$(realpath "$1")"
uri="$2"
pluginClass="$3"
lv2core=/usr/lib/lv2/core.lv2
script="$(dirname "$0")/ardour_headless.lua"
syncMs=10
expected=480   # syncMs at 48 kHz

for tool in ardour7-lua Xvfb ss sordi; do
    command -v "$tool" >/dev/null 2>&1 || { echo "needs $tool: skipped"; exit 77; }
done
[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
[ -d "$lv2core" ] || { echo "lv2core's vocabulary is missing (Debian lv2-dev)"; exit 1; }
# awk reads sordi's output to its end: a reader that left early would end sordi by SIGPIPE, which
# pipefail takes as the check's failure.
category=$(sordi "file://$lv2core/lv2core.ttl" |
    awk -v subject="<$pluginClass>" '! found && $1 == subject && $2 == "<http://www.w3.org/2000/01/rdf-schema#label>" {
        $1 = ""; $2 = ""; sub(/^ +"/, ""); sub(/" \.$/, ""); print; found = 1 }')
[ -n "$category" ] || { echo "lv2core gives $pluginClass no label"; exit 1; }

home="$(mktemp -d)"
xvfbPid="" hostPid=""
cleanup() {
    for pid in $hostPid $xvfbPid; do kill "$pid" 2>/dev/null || true; done
    for pid in $hostPid $xvfbPid; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT

Xvfb -displayfd 4 -screen 0 640x480x24 -nolisten tcp 4>"$home/display" >/dev/null 2>&1 &
xvfbPid=$!
for _ in $(seq 1 100); do [ -s "$home/display" ] && break; sleep 0.05; done
[ -s "$home/display" ] || { echo "Xvfb did not start"; exit 1; }
displayNumber=$(head -n 1 "$home/display")
export DISPLAY=":$displayNumber"
# The bundle beside lv2core's vocabulary, which names the plug-in classes as every host has it.
mkdir -p "$home/lv2"
ln -s "$bundle" "$home/lv2/"
ln -s "$lv2core" "$home/lv2/"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" LV2_PATH="$home/lv2"

# The patch the start-up restores: a dry guitar (through the "Direct" stomp effect) that waits
# syncMs for its instrument.
mkdir -p "$home/.config/Pelvanore/BassPatches"
cat >"$home/.config/Pelvanore/BassPatches/Sync.opatch" <<PATCH
<patch><stomp-effect-64 value="Direct"/><stomp-effect-32 value="Direct"/>
  <instrument-64 value="MDA E-Piano"/><instrument-32 value="MDA E-Piano"/>
  <master-sync value="$syncMs"/></patch>
PATCH
cat >"$home/.config/Pelvanore/Dunmerro.settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="patch" val="Sync"/></PROPERTIES>
SETTINGS

session="$home/session"
ardour7-lua "$script" "$session" "$uri" >"$home/ardour.txt" 2>&1 &
hostPid=$!

waitFor() {
    for _ in $(seq 1 300); do grep -q "$1" "$home/ardour.txt" && return 0; kill -0 "$hostPid" 2>/dev/null || break; sleep 0.1; done
    echo "ardour7-lua did not print \"$1\":"; cat "$home/ardour.txt"; exit 1
}
waitFor "^added"
listed=$(sed -n 's/^category //p' "$home/ardour.txt")
[ "$listed" = "$category" ] || { echo "Ardour lists the plug-in under \"$listed\", not \"$category\""; exit 1; }
waitFor "^latency"

# ss: the X server's ends whose peers are sockets of Ardour's process.
connections=$(ss -xpn | awk -v process="pid=$hostPid," -v socket="/tmp/.X11-unix/X$displayNumber" '
    $5 == socket || $5 == "@" socket { server[$8] = 1 }
    index($0, process) { own[$6] = 1 }
    END { n = 0; for (s in own) if (s in server) n++; print n }')
[ "$connections" = 0 ] || { echo "Ardour holds $connections connection(s) to $DISPLAY"; exit 1; }

kill "$xvfbPid"
wait "$xvfbPid" 2>/dev/null || true
xvfbPid=""
touch "$session/go"

status=0
wait "$hostPid" || status=$?
hostPid=""
[ "$status" = 0 ] || { echo "ardour7-lua ended with status $status once the X server had gone:"; cat "$home/ardour.txt"; exit 1; }
grep -q "^closed" "$home/ardour.txt" || { echo "the session was not closed:"; cat "$home/ardour.txt"; exit 1; }

latencies=$(awk '/^latency/ { print $2 }' "$home/ardour.txt" | tr '\n' ' ')
[ "$latencies" = "$expected $expected " ] || { echo "Ardour saw the latencies $latencies, not $expected"; cat "$home/ardour.txt"; exit 1; }

echo "headless Ardour listed the plug-in under \"$category\", held no X connection, outlived its X server and saw the plug-in's latency of $expected samples"
