#!/usr/bin/env bash
# The crash handler tells the plug-in's own crashes from its host's, and never ends the host
# itself. A small LV2 host (pelvanore_crashing_host) loads the bundle, which installs the plug-in's
# crash handler, and then crashes:
#  - in a function of its own; in its own URID map, which the plug-in calls during instantiate
#    (the plug-in's frames below the host's); in the C library, which that map calls with a null
#    pointer: the plug-in's log gets no "Crash:", and the host ends by the segmentation fault
#    itself, with its core dump (the system's action, as without the plug-in);
#  - inside the plug-in (a block with an input buffer of nothing): the log gets "Crash:" once, with
#    a backtrace through the plug-in's library, and then the signal ends the host as it would
#    have without the plug-in: by the segmentation fault, with its core dump;
#  - with a crash handler of the host's own, there before the plug-in: in its URID map and inside
#    the plug-in alike, the host's handler takes the crash in the end (after the plug-in's one
#    report of its own crash);
# and headless Ardour (ardour7-lua, when installed) with the plug-in on a track crashes in its own
# code (its Lua API's segfault()): the plug-in's log gets no "Crash:", and Ardour ends by the
# segmentation fault.
set -euo pipefail
crashingHost="$(realpath "$1")"
bundle="$(realpath "$2")"
uri="$3"
product="$4"
trackScript="$(realpath "$(dirname "$0")/ardour_track.lua")"
library="$(basename "$(ls "$bundle"/*.so | head -n 1)")"

[ -x "$crashingHost" ] || { echo "no crashing host at $crashingHost"; exit 1; }
[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs a command and says how it ended: "signal N core", "signal N no-core" or "exit N".
waitForEnd='
import os, sys
child = os.fork()
if child == 0:
    try:
        os.execvp(sys.argv[1], sys.argv[1:])
    finally:
        os._exit(127)
_, status = os.waitpid(child, 0)
if os.WIFSIGNALED(status):
    print("signal", os.WTERMSIG(status), "core" if os.WCOREDUMP(status) else "no-core")
else:
    print("exit", os.WEXITSTATUS(status))
'

# Runs a command in a home of its own with the crash handler on and core dumps allowed; prints how
# it ended. Its output is left at $work/$1/output.txt and the plug-in's log at $work/$1/log.txt.
runInHome() {
    local name="$1"; shift
    local home="$work/$name"
    mkdir -p "$home"
    local ended
    ended=$(cd "$home" && ulimit -c unlimited && HOME="$home" XDG_CONFIG_HOME="$home/.config" PELVANORE_NO_CRASH_HANDLER= \
        timeout --kill-after=5 60 python3 -c "$waitForEnd" "$@" 2>"$home/errors.txt" | tee "$home/output.txt" | tail -n 1) || true
    cat "$home/.config/Pelvanore/$product Log LV2.txt" >"$home/log.txt" 2>/dev/null || true
    rm -f "$home"/core*
    echo "$ended"
}

expectCrashed() { # name
    grep -q '^crashing' "$work/$1/output.txt" || { echo "$1: the host did not come to its crash:"; cat "$work/$1/output.txt" "$work/$1/errors.txt"; exit 1; }
}

expectStarted() { # name
    grep -q 'Setup Tarvex Engine' "$work/$1/log.txt" || { echo "$1: the plug-in did not start:"; cat "$work/$1/log.txt"; exit 1; }
}

# name, the host's crash site, its own handler or not, whether the crash is the plug-in's, how the host ends
cases=(
    "host         host        -            no  signal 11 core"
    "map          map         -            no  signal 11 core"
    "map-library  map-library -            no  signal 11 core"
    "plugin       plugin      -            yes signal 11 core"
    "map-handler  map         own-handler  no  exit 70"
    "plugin-handler plugin    own-handler  yes exit 70"
)

for line in "${cases[@]}"; do
    read -r name where handler plugins expected <<<"$line"
    arguments=("$crashingHost" "$bundle" "$uri" "$where")
    [ "$handler" = - ] || arguments+=("$handler")
    ended=$(runInHome "$name" "${arguments[@]}")
    expectCrashed "$name"
    [ "$where" = plugin ] && expectStarted "$name"
    crashes=$(grep -c 'Crash:' "$work/$name/log.txt" || true)

    if [ "$plugins" = no ] && [ "$crashes" != 0 ]; then
        echo "$name: a crash in the host's own code is in the plug-in's log as the plug-in's:"
        sed -n '/Crash:/,$p' "$work/$name/log.txt" | head -n 16; exit 1
    fi
    if [ "$plugins" = yes ]; then
        [ "$crashes" = 1 ] || { echo "$name: the plug-in's own crash is in its log $crashes times, not once:"; tail -n 30 "$work/$name/log.txt"; exit 1; }
        sed -n '/Crash:/,$p' "$work/$name/log.txt" | grep -q "$library(" ||
            { echo "$name: the crash's backtrace names no frame of $library:"; sed -n '/Crash:/,$p' "$work/$name/log.txt"; exit 1; }
    fi
    [ "$ended" = "$expected" ] || { echo "$name: the host ended by \"$ended\", not \"$expected\""; cat "$work/$name/errors.txt"; exit 1; }
    if [ "$handler" != - ]; then
        grep -q "^host's handler" "$work/$name/output.txt" || { echo "$name: the host's own handler did not run"; exit 1; }
    fi
    echo "$name: $ended, $crashes crash reports in the plug-in's log"
done

# Ardour's own crash.
if command -v ardour7-lua >/dev/null 2>&1; then
    mkdir -p "$work/ardour/lv2"
    ln -s "$bundle" "$work/ardour/lv2/"
    ended=$(runInHome ardour env LV2_PATH="$work/ardour/lv2" ardour7-lua "$trackScript" "$work/ardour/session" "$uri" 1 segfault)
    expectCrashed ardour
    expectStarted ardour
    if grep -q 'Crash:' "$work/ardour/log.txt"; then
        echo "Ardour's own crash is in the plug-in's log as the plug-in's:"; sed -n '/Crash:/,$p' "$work/ardour/log.txt" | head -n 12; exit 1
    fi
    case "$ended" in
        "signal 11 "*) ;;
        *) echo "Ardour's own crash ended it by \"$ended\", not by the segmentation fault"; exit 1 ;;
    esac
    echo "ardour: $ended, no crash report in the plug-in's log"
else
    echo "no ardour7-lua: Ardour not checked"
fi
