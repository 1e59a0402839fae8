#!/usr/bin/env bash
# The crash handler tells the plug-in's own crashes from its host's, never ends the host itself,
# stays invisible to the host's own signal handling while it is loaded, and leaves nothing of its
# own behind when the host unloads the plug-in's library. A small host (pelvanore_crashing_host:
# lilv, and a minimal VST3 loader) takes the steps of each case in order (see its file: signal
# handling of its own, instances of either format made and freed, lilv unloading the library with
# the last one and loading it again with the next), and then crashes or sends itself a signal:
#  - in a function of its own; in its own URID map, which the plug-in calls during instantiate
#    (the plug-in's frames below the host's); in the C library, which that map calls with a null
#    pointer; in the URID map of a module it loaded after the plug-in's first instance (called by
#    the plug-in, or by the host itself while a thread of its own holds the dynamic loader's
#    list): the plug-in's log gets no "Crash:",
#    and the host ends by the segmentation fault itself, with its core dump (the system's action,
#    as without the plug-in), or by its own handler;
#  - inside the plug-in (a block with an input buffer of nothing), with another instance made and
#    freed before or not, the library unloaded and loaded again before or not, a thread of the
#    host's holding the loader's lock (in a library's constructor) or not: the log gets "Crash:"
#    once, with a backtrace through the plug-in's library that names its functions (from its
#    symbol table: the library exports only its entry points), and then the signal ends the host
#    as it would have without the plug-in: by the segmentation fault, with its core dump, or by the
#    host's own handler (status 42);
#  - once the library is unloaded: the host's own handler, installed before the plug-in, still
#    takes the host's crashes and aborts; where another library's handler installed after the
#    plug-in's hands on to the one it found (the plug-in's), the library stays loaded, and the
#    signal goes through both to the host's handler;
#  - with an instance loaded (LV2, VST3 or both), the host's signals reach its own actions as the
#    kernel would have delivered them: its handler on a signal stack catches its stack overflow,
#    on its main thread and on a thread of its own (42); memory probes with SA_NODEFER and longjmp()
#    come back 3 of 3, with SIGSEGV open and SIGUSR1 (in the handler's mask) blocked inside the
#    handler and after; an ignored SIGABRT or SIGSEGV sent by the host itself or by another process
#    stays ignored (0), while an ignored fault still ends it; a read goes on across a signal whose
#    handler restarts system calls; a handler that the kernel resets as it runs leaves the system's
#    action in front, and the library unloads with its last instance;
#  - a later library's handler stands in front and hands the plug-in's own crash on, to a host
#    handler that recovers from it, twice: one report, and the later handler still in front;
# with one log per format, each instance's header in it (numbered from 1 again once the last one
# went); a case run without the plug-in shows what the kernel alone does. Where both formats are
# loaded, the VST3 instance is made first here; the orders of making and freeing the two are
# check_formats_in_one_process.sh's. And headless Ardour
# (ardour7-lua, when installed) with the plug-in on a track crashes in its own code (its Lua API's
# segfault()): the plug-in's log gets no "Crash:", and Ardour ends by the segmentation fault.
set -euo pipefail
crashingHost="$(realpath "$1")"
bundle="$(realpath "$2")"
uri="$3"
product="$4"
vst3Module="$(realpath "$5")"
trackScript="$(realpath "$(dirname "$0")/ardour_track.lua")"
library="$(basename "$(ls "$bundle"/*.so | head -n 1)")"
# The LV2 wrapper's function that runs a block, where the plug-in's own crash happens.
blockFunction=_ZN4juce10lv2_client17LV2PluginInstance3runEj

[ -x "$crashingHost" ] || { echo "no crashing host at $crashingHost"; exit 1; }
[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
[ -f "$vst3Module" ] || { echo "no VST3 module at $vst3Module"; exit 1; }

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
# it ended. Its output is left at $work/$1/output.txt and the plug-in's logs at $work/$1/log.txt
# (the LV2 log, then the VST3 log).
runInHome() {
    local name="$1"; shift
    local home="$work/$name"
    mkdir -p "$home"
    local ended
    ended=$(cd "$home" && ulimit -c unlimited && HOME="$home" XDG_CONFIG_HOME="$home/.config" PELVANORE_NO_CRASH_HANDLER= \
        timeout --kill-after=5 60 python3 -c "$waitForEnd" "$@" 2>"$home/errors.txt" | tee "$home/output.txt" | tail -n 1) || true
    cat "$home/.config/Pelvanore/$product Log LV2.txt" "$home/.config/Pelvanore/$product Log VST3.txt" \
        >"$home/log.txt" 2>/dev/null || true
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
# the logs' headers, in order, LV2 first (joined by +, or - for none); what the host prints on the
# way (joined by +, _ for a space, or -); how the host ends
sh="host's_handler"
probed="probes_recovered_3_of_3+in_the_handler:_SIGSEGV_open,_SIGUSR1_blocked+after_the_probes:_SIGSEGV_open,_SIGUSR1_blocked"
cases=(
    "host             make+crash-host                                   no  1     -                                  signal 11 core"
    "map              make-map                                          no  1     -                                  signal 11 core"
    "map-library      make-map-library                                  no  1     -                                  signal 11 core"
    "late-map         make+make-late-map                                no  1     -                                  signal 11 core"
    "plugin           make+crash-plugin                                 yes 1     -                                  signal 11 core"
    "map-handler      own-handler+make-map                              no  1     $sh                                exit 42"
    "plugin-handler   own-handler+make+crash-plugin                     yes 1     $sh                                exit 42"
    "second-closed    make+make+free+crash-plugin                       yes 1+2   -                                  signal 11 core"
    "first-closed     make+make+free-first+crash-plugin                 yes 1+2   -                                  signal 11 core"
    "host-unloaded    own-handler+make+free+crash-host                  no  1     library_unloaded+$sh               exit 42"
    "abort-unloaded   own-handler+make+free+abort-host                  no  1     library_unloaded+$sh               exit 42"
    "plugin-reloaded  own-handler+make+free+make+crash-plugin           yes 1+1   library_unloaded+$sh               exit 42"
    "host-reloaded    own-handler+make+free+make+crash-host             no  1+1   library_unloaded+$sh               exit 42"
    "plugin-reloaded-default make+free+make+crash-plugin                yes 1+1   library_unloaded                   signal 11 core"
    "chained-unloaded own-handler+make+chained-handler+free+crash-host  no  1     library_kept+chained_handler+$sh   exit 42"
    "chained-abort    own-handler+make+chained-handler+free+abort-host  no  1     library_kept+chained_handler+$sh   exit 42"
    "chained-reloaded own-handler+make+chained-handler+free+make+crash-plugin yes 1+1 library_kept+chained_handler+$sh exit 42"
    "vst3-unloaded    own-handler+make-vst3+free-vst3+crash-host        no  1     vst3_library_unloaded+$sh          exit 42"
    "formats-lv2-first-freed  own-handler+make-vst3+make+free+free-vst3+crash-host no 1+1 library_unloaded+vst3_library_unloaded+$sh exit 42"
    "formats-vst3-first-freed own-handler+make-vst3+make+free-vst3+free+crash-host no 1+1 vst3_library_kept+library_unloaded+$sh exit 42"
    "overflow-alone   altstack-handler+overflow-host                    no  -     $sh                                exit 42"
    "overflow         altstack-handler+make+overflow-host               no  1     $sh                                exit 42"
    "overflow-thread  altstack-handler+make+overflow-host-thread        no  1     $sh                                exit 42"
    "vst3-overflow    altstack-handler+make-vst3+overflow-host          no  1     $sh                                exit 42"
    "vst3-overflow-thread altstack-handler+make-vst3+overflow-host-thread no 1    $sh                                exit 42"
    "formats-overflow altstack-handler+make-vst3+make+overflow-host-thread no 1+1 $sh                                exit 42"
    "probes-alone     probe-handler+probe                               no  -     $probed                            exit 0"
    "probes           probe-handler+make+probe                          no  1     $probed                            exit 0"
    "vst3-probes      probe-handler+make-vst3+probe                     no  1     $probed                            exit 0"
    "ignored-abort    ignore-abort+make+kill-abort                      no  1     survived_the_signal                exit 0"
    "ignored-abort-outside ignore-abort+make+kill-abort-outside         no  1     survived_the_signal                exit 0"
    "vst3-ignored-abort ignore-abort+make-vst3+kill-abort               no  1     survived_the_signal                exit 0"
    "vst3-ignored-abort-outside ignore-abort+make-vst3+kill-abort-outside no 1    survived_the_signal                exit 0"
    "ignored-segv-outside ignore-segv+make+kill-segv-outside            no  1     survived_the_signal                exit 0"
    "ignored-fault    ignore-segv+make+crash-host                       no  1     -                                  signal 11 core"
    "restarted-read-alone restart-handler+read-while-killed             no  -     host's_handler_returned+read_went_on exit 0"
    "restarted-read   restart-handler+make+read-while-killed            no  1     host's_handler_returned+read_went_on exit 0"
    "one-shot         one-shot-handler+make+crash-host-recovered+front+free no 1  $sh+recovered+in_front:_system's_action+library_unloaded exit 0"
    "chained-recovered recovering-handler+make+chained-handler+crash-plugin-recovered+front+crash-plugin-recovered+front yes 1 chained_handler+$sh+recovered+in_front:_chained_handler exit 0"
    "loader-list-held make+load-late-module+hold-loader-list+crash-late-module no 1 -                               signal 11 core"
    "loader-lock-held make+hold-loader-lock+crash-plugin                yes 1     -                                  signal 11 core"
)

for line in "${cases[@]}"; do
    read -r name steps plugins headers said expected <<<"$line"
    IFS=+ read -r -a stepList <<<"$steps"
    ended=$(runInHome "$name" "$crashingHost" "$bundle" "$uri" --vst3 "$vst3Module" "${stepList[@]}")
    formats=0
    [[ "+$steps" =~ \+make(-map|-map-library|-late-map)?(\+|$) ]] && formats=$((formats + 1))
    [[ "+$steps+" == *"+make-vst3+"* ]] && formats=$((formats + 1))
    [[ "$steps" =~ crash|abort-host|overflow|make-map|make-late-map ]] && expectCrashed "$name"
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
    found=$(tr -d '\r' <"$work/$name/log.txt" | sed -n 's/^.* - \(LV2\|VST3\) (\([0-9]*\)) 64-bit$/\2/p' | paste -sd+)
    [ "$found" = "${headers/#-/}" ] || { echo "$name: the logs' headers name instances \"$found\", not \"$headers\""; exit 1; }
    [ "$(ls "$work/$name/logs" | grep -c ' Log ')" = "$formats" ] || { echo "$name: not one log a format:"; ls "$work/$name/logs"; exit 1; }
    echo "$name: $ended, $crashes crash reports in the plug-in's logs"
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
