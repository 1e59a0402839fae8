#!/usr/bin/env bash
# The crash handler tells the plug-in's own crashes from its host's. A small LV2 host
# (pelvanore_crashing_host) loads the bundle, which installs the plug-in's crash handler, and then
#  - crashes in a function of its own: the plug-in's log gets no "Crash:", and the host ends by
#    the segmentation fault itself (the system's action, as without the plug-in);
#  - crashes inside the plug-in (a block with an input buffer of nothing): the log gets "Crash:"
#    with a backtrace through the plug-in's library, and the plug-in's handler ends the process
#    (SIGKILL);
# and headless Ardour (ardour7-lua, when installed) with the plug-in on a track crashes in its own
# code (its Lua API's segfault()): the plug-in's log gets no "Crash:".
set -euo pipefail
crashingHost="$(realpath "$1")"
bundle="$(realpath "$2")"
uri="$3"
product="$4"
segfaultScript="$(realpath "$(dirname "$0")/ardour_segfault.lua")"
library="$(basename "$(ls "$bundle"/*.so | head -n 1)")"

[ -x "$crashingHost" ] || { echo "no crashing host at $crashingHost"; exit 1; }
[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs a command in a home of its own with the crash handler on; prints its exit status. The log
# is left at $work/$1/log.txt.
runInHome() {
    local name="$1"; shift
    local home="$work/$name"
    mkdir -p "$home"
    local status=0
    ( cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/.config" PELVANORE_NO_CRASH_HANDLER= \
        timeout --kill-after=5 60 "$@" >"$home/output.txt" 2>&1 ) || status=$?
    cat "$home/.config/Pelvanore/$product Log LV2.txt" >"$home/log.txt" 2>/dev/null || true
    echo "$status"
}

expectCrashed() { # name
    grep -q '^crashing' "$work/$1/output.txt" || { echo "$1: the host did not come to its crash:"; cat "$work/$1/output.txt"; exit 1; }
}

# The host's own crash.
status=$(runInHome host "$crashingHost" "$bundle" "$uri" host)
expectCrashed host
if grep -q 'Crash:' "$work/host/log.txt"; then
    echo "a crash in the host's own code is in the plug-in's log as the plug-in's:"; sed -n '/Crash:/,$p' "$work/host/log.txt" | head -n 12; exit 1
fi
[ "$status" = $((128 + 11)) ] || { echo "the host's crash ended it with status $status, not by SIGSEGV"; exit 1; }
grep -q 'Setup Tarvex Engine' "$work/host/log.txt" || { echo "the plug-in did not start:"; cat "$work/host/log.txt"; exit 1; }

# The plug-in's own crash.
status=$(runInHome plugin "$crashingHost" "$bundle" "$uri" plugin)
expectCrashed plugin
grep -q 'Crash:' "$work/plugin/log.txt" || { echo "a crash inside the plug-in is not in its log:"; tail -n 20 "$work/plugin/log.txt"; exit 1; }
sed -n '/Crash:/,$p' "$work/plugin/log.txt" | grep -q "$library(" ||
    { echo "the crash's backtrace names no frame of $library:"; sed -n '/Crash:/,$p' "$work/plugin/log.txt"; exit 1; }
[ "$status" = $((128 + 9)) ] || { echo "the plug-in's crash ended the host with status $status, not by SIGKILL"; exit 1; }

# Ardour's own crash.
if command -v ardour7-lua >/dev/null 2>&1; then
    mkdir -p "$work/ardour/lv2"
    ln -s "$bundle" "$work/ardour/lv2/"
    runInHome ardour env LV2_PATH="$work/ardour/lv2" ardour7-lua "$segfaultScript" "$work/ardour/session" "$uri" >/dev/null
    expectCrashed ardour
    grep -q 'Setup Tarvex Engine' "$work/ardour/log.txt" || { echo "the plug-in did not start in Ardour:"; cat "$work/ardour/output.txt"; exit 1; }
    if grep -q 'Crash:' "$work/ardour/log.txt"; then
        echo "Ardour's own crash is in the plug-in's log as the plug-in's:"; sed -n '/Crash:/,$p' "$work/ardour/log.txt" | head -n 12; exit 1
    fi
    echo "the host's crash, and Ardour's, are not the plug-in's; the plug-in's own crash is logged with its backtrace"
else
    echo "the host's crash is not the plug-in's; the plug-in's own crash is logged with its backtrace (no ardour7-lua: Ardour not checked)"
fi
