# Sourced by checks that run a host on servers of their own: an X server (Xvfb on a free display)
# and a dummy JACK server at 48 kHz, each started by a function that waits until it answers and
# leaves its process id in a variable for the check's clean-up:
#  - startXServer FOLDER [SCREEN]: Xvfb (screen "1280x1024x24" unless given), its pid in xvfbPid;
#    exports DISPLAY; FOLDER receives its display number;
#  - startJackServer NAME LOG [PERIOD]: jackd named NAME (period 256 unless given) writing to LOG,
#    its pid in jackdPid; exports JACK_DEFAULT_SERVER;
#  - stopProcess PID: ends a process, giving it ten seconds before it is killed: a JACK server
#    killed before it has signed off leaves its entry in JACK's table of servers, which holds only
#    a few.
xvfbPid="" jackdPid=""

stopProcess() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || return 0
    for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$1" 2>/dev/null || true
}

startXServer() {
    Xvfb -displayfd 3 -screen 0 "${2:-1280x1024x24}" -nolisten tcp 3>"$1/display" >/dev/null 2>&1 &
    xvfbPid=$!
    for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.05; done
    [ -s "$1/display" ] || { echo "Xvfb did not start"; exit 1; }
    export DISPLAY=":$(head -n 1 "$1/display")"
}

startJackServer() {
    export JACK_DEFAULT_SERVER="$1" JACK_NO_AUDIO_RESERVATION=1
    jackd -n "$1" -d dummy -r 48000 -p "${3:-256}" >"$2" 2>&1 &
    jackdPid=$!
    for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
    jack_lsp >/dev/null 2>&1 || { echo "jackd did not start"; cat "$2"; exit 1; }
}
