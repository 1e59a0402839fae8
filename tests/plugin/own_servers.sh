# Sourced by checks that run a host on servers of their own: an X server (Xvfb on a free display),
# a window manager on it and a dummy JACK server at 48 kHz, each started by a function that waits
# until it answers and leaves its process id in a variable for the check's clean-up:
#  - startXServer FOLDER [SCREEN]: Xvfb (screen "1280x1024x24" unless given) once its display takes
#    connections, its pid in xvfbPid; exports DISPLAY; FOLDER receives its display number;
#  - startWindowManager FOLDER [CONFIG]: openbox on DISPLAY (with the settings of the file CONFIG
#    when given) once it manages the display, its pid in windowManagerPid; FOLDER receives its
#    output in openbox.txt;
#  - startJackServer NAME LOG [PERIOD [OPTION...]]: jackd named NAME (period 256 unless given, with
#    the server OPTIONs given, e.g. -S for sync mode) writing to LOG, its pid in jackdPid; exports
#    JACK_DEFAULT_SERVER;
#  - stopProcess PID: ends a process, giving it ten seconds before it is killed: a JACK server
#    killed before it has signed off leaves its entry in JACK's table of servers, which holds only
#    a few.
xvfbPid="" windowManagerPid="" jackdPid=""

stopProcess() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$1" 2>/dev/null || true
}

startXServer() {
    local attempt
    # A server whose display takes no connections (X servers starting at the same moment may take
    # each other's socket) is replaced by another.
    for attempt in 1 2 3; do
        rm -f "$1/display"
        Xvfb -displayfd 3 -screen 0 "${2:-1280x1024x24}" -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
        xvfbPid=$!
        for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.05; done
        [ -s "$1/display" ] || { echo "Xvfb did not start"; kill "$xvfbPid" 2>/dev/null || true; exit 1; }
        export DISPLAY=":$(head -n 1 "$1/display")"
        for _ in $(seq 50); do xprop -root >/dev/null 2>&1 && return 0; sleep 0.1; done
        echo "Xvfb on $DISPLAY takes no connections (attempt $attempt)"
        stopProcess "$xvfbPid"
    done
    exit 1
}

startWindowManager() {
    local attempt
    # A loaded machine may take seconds to start it: up to 30 s, and a second start when the first
    # ended without taking the display.
    for attempt in 1 2; do
        openbox ${2:+--config-file "$2"} >"$1/openbox.txt" 2>&1 &
        windowManagerPid=$!
        for _ in $(seq 600); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
            kill -0 "$windowManagerPid" 2>/dev/null || break
            sleep 0.05
        done
        echo "openbox did not take $DISPLAY (attempt $attempt): $(tr '\n' ' ' <"$1/openbox.txt")"
    done
}

startJackServer() {
    export JACK_DEFAULT_SERVER="$1" JACK_NO_AUDIO_RESERVATION=1
    jackd "${@:4}" -n "$1" -d dummy -r 48000 -p "${3:-256}" >"$2" 2>&1 &
    jackdPid=$!
    for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
    jack_lsp >/dev/null 2>&1 || { echo "jackd did not start"; cat "$2"; exit 1; }
}
