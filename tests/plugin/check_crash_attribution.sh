#!/usr/bin/env bash
# The crash handler tells the plug-in's own crashes from its host's, never ends the host itself,
# and leaves nothing of its own behind when the host unloads the plug-in's library. A small LV2
# host (pelvanore_crashing_host) takes the steps of each case in order (see its file: crash
# handlers of its own, instances made and freed, lilv unloading the library with the last one and
# loading it again with the next), and then crashes:
#  - in a function of its own; in its own URID map, which the plug-in calls during instantiate
#    (the plug-in's frames below the host's); in the C library, which that map calls with a null
#    pointer; in the URID map of a module it loaded after the plug-in's first instance: the
#    plug-in's log gets no "Crash:", and the host ends by the segmentation fault itself, with its
#    core dump (the system's action, as without the plug-in), or by its own handler;
#  - inside the plug-in (a block with an input buffer of nothing), with another instance made and
#    freed before or not, the library unloaded and loaded again before or not: the log gets
#    "Crash:" once, with a backtrace through the plug-in's library that names its functions (from
#    its symbol table: the library exports only its entry points), and then the signal ends the
#    host as it would have without the plug-in: by the segmentation fault, with its core dump, or
#    by the host's own handler (status 42);
#  - once the library is unloaded: the host's own handler, installed before the plug-in, still
#    takes the host's crashes and aborts; where another library's handler installed after the
#    plug-in's hands on to the one it found (the plug-in's), the library stays loaded, and the
#    signal goes through both to the host's handler;
# with one log per format, each instance's header in it (numbered from 1 again once the last one
# went); and headless Ardour (ardour7-lua, when installed) with the plug-in on a track crashes in
# its own code (its Lua API's segfault()): the plug-in's log gets no "Crash:", and Ardour ends by
# the segmentation fault.
set -euo pipefail
crashingHost="$(realpath "$1")"
bundle="$(realpath "$2")"
uri="$3"
product="$4"
trackScript="$(realpath "$(dirname "$0")/ardour_track.lua")"
library="$(basename "$(ls "$bundle"/*.so | head -n 1)")"
# The LV2 wrapper's function that runs a block, where the plug-in's own crash happens.
blockFunction=_ZN4juce10lv2_client17LV2PluginInstance3runEj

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
    mkdir -p "$home/logs"
    cp "$home/.config/Pelvanore/"*" Log "* "$home/logs/" 2>/dev/null || true
    rm -f "$home"/core*
    echo "$ended"
}

expectCrashed() { # name
    grep -q '^crashing' "$work/$1/output.txt" || { echo "$1: the host did not come to its crash:"; cat "$work/$1/output.txt" "$work/$1/errors.txt"; exit 1; }
}

expectStarted() { # name
    grep -q 'Setup Tarvex Engine' "$work/$1/log.txt" || { echo "$1: the plug-in did not start:"; cat "$work/$1/log.txt"; exit 1; }
}

# name; the host's steps (joined by +); whether the crash is the plug-in's; the instance numbers of
# the log's headers, in order (joined by +); what the host prints on the way (joined by +, or -);
# how the host ends
cases=(
    "host             make+crash-host                                   no  1     -                                  signal 11 core"
    "map              make-map                                          no  1     -                                  signal 11 core"
    "map-library      make-map-library                                  no  1     -                                  signal 11 core"
    "late-map         make+make-late-map                                no  1     -                                  signal 11 core"
    "plugin           make+crash-plugin                                 yes 1     -                                  signal 11 core"
    "map-handler      own-handler+make-map                              no  1     host's_handler                     exit 42"
    "plugin-handler   own-handler+make+crash-plugin                     yes 1     host's_handler                     exit 42"
    "second-closed    make+make+free+crash-plugin                       yes 1+2   -                                  signal 11 core"
    "first-closed     make+make+free-first+crash-plugin                 yes 1+2   -                                  signal 11 core"
    "host-unloaded    own-handler+make+free+crash-host                  no  1     library_unloaded+host's_handler    exit 42"
    "abort-unloaded   own-handler+make+free+abort-host                  no  1     library_unloaded+host's_handler    exit 42"
    "plugin-reloaded  own-handler+make+free+make+crash-plugin           yes 1+1   library_unloaded+host's_handler    exit 42"
    "host-reloaded    own-handler+make+free+make+crash-host             no  1+1   library_unloaded+host's_handler    exit 42"
    "plugin-reloaded-default make+free+make+crash-plugin                yes 1+1   library_unloaded                   signal 11 core"
    "chained-unloaded own-handler+make+chained-handler+free+crash-host  no  1     library_kept+chained_handler+host's_handler exit 42"
    "chained-abort    own-handler+make+chained-handler+free+abort-host  no  1     library_kept+chained_handler+host's_handler exit 42"
    "chained-reloaded own-handler+make+chained-handler+free+make+crash-plugin yes 1+1 library_kept+chained_handler+host's_handler exit 42"
)

for line in "${cases[@]}"; do
    read -r name steps plugins headers said expected <<<"$line"
    IFS=+ read -r -a stepList <<<"$steps"
    ended=$(runInHome "$name" "$crashingHost" "$bundle" "$uri" "${stepList[@]}")
    expectCrashed "$name"
    [ "$plugins" = yes ] && expectStarted "$name"
    crashes=$(grep -c 'Crash:' "$work/$name/log.txt" || true)

    if [ "$plugins" = no ] && [ "$crashes" != 0 ]; then
        echo "$name: a crash in the host's own code is in the plug-in's log as the plug-in's:"
        sed -n '/Crash:/,$p' "$work/$name/log.txt" | head -n 16; exit 1
    fi
    if [ "$plugins" = yes ]; then
        [ "$crashes" = 1 ] || { echo "$name: the plug-in's own crash is in its log $crashes times, not once:"; tail -n 30 "$work/$name/log.txt"; exit 1; }
        sed -n '/Crash:/,$p' "$work/$name/log.txt" | grep -q "$library(" ||
            { echo "$name: the crash's backtrace names no frame of $library:"; sed -n '/Crash:/,$p' "$work/$name/log.txt"; exit 1; }
        # The library exports only its entry points: the block's function, which it does not
        # export, is named from its symbol table.
        sed -n '/Crash:/,$p' "$work/$name/log.txt" | grep -q "$library(${blockFunction}+0x" ||
            { echo "$name: the crash's backtrace does not name the plug-in's block function:"; sed -n '/Crash:/,$p' "$work/$name/log.txt"; exit 1; }
    fi
    [ "$ended" = "$expected" ] || { echo "$name: the host ended by \"$ended\", not \"$expected\""; cat "$work/$name/output.txt" "$work/$name/errors.txt"; exit 1; }
    if [ "$said" != - ]; then
        IFS=+ read -r -a sayings <<<"$said"
        for saying in "${sayings[@]}"; do
            grep -qx "${saying//_/ }" "$work/$name/output.txt" || { echo "$name: the host did not say \"${saying//_/ }\":"; cat "$work/$name/output.txt"; exit 1; }
        done
    fi
    found=$(tr -d '\r' <"$work/$name/log.txt" | sed -n 's/^.* - LV2 (\([0-9]*\)) 64-bit$/\1/p' | paste -sd+)
    [ "$found" = "$headers" ] || { echo "$name: the log's headers name instances \"$found\", not \"$headers\""; exit 1; }
    [ "$(ls "$work/$name/logs" | grep -c ' Log ')" = 1 ] || { echo "$name: not one log:"; ls "$work/$name/logs"; exit 1; }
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
