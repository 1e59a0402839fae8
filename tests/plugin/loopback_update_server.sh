# shellcheck shell=bash disable=SC2154  # $home and $loopbackServer come from the sourcing script
# Sourced after standalone_session.sh by the Standalone's end-to-end scripts whose update check talks
# to the loopback server ($loopbackServer): startUpdateServer serves the update file named by its
# first argument (with any further server arguments, such as --bank NAME FILE) and sets base to the
# server's address; stopServer ends it, as the exit trap does before the session's own clean-up.
# The server's output is in $home/server.log.

# The server, fed through a pipe that closes when the script ends it.
serverPid=""
stopServer() {
    [ -n "$serverPid" ] || return 0
    exec 6>&- 2>/dev/null || true
    for _ in $(seq 30); do kill -0 "$serverPid" 2>/dev/null || break; sleep 0.1; done
    kill "$serverPid" 2>/dev/null || true
    wait "$serverPid" 2>/dev/null || true
    serverPid=""
}
trap 'stopServer; stop' EXIT

base=""
startUpdateServer() {
    local updateFile="$1"
    shift
    mkfifo "$home/server-input"
    "$loopbackServer" --update-file "$updateFile" "$@" <"$home/server-input" >"$home/server.log" 2>&1 &
    serverPid=$!
    exec 6>"$home/server-input"
    for _ in $(seq 50); do grep -q "^update file at " "$home/server.log" && break; sleep 0.1; done
    base="$(sed -n 's/^listening on //p' "$home/server.log")"
    [ -n "$base" ] || { echo "the loopback server did not start:"; cat "$home/server.log"; exit 1; }
}
