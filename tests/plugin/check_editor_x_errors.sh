#!/usr/bin/env bash
# The plug-in's editor never ends its host over an X error about the plug-in's own windows. A small
# LV2 host (pelvanore_xembed_host) that ends itself on any X error, as a GTK host does, embeds the
# editor in a window of its own and tells it of focus changes (XEmbed's focus messages) while a
# window manager of its own keeps destroying the frame around the focused window, on an X server of
# the check's own:
#  - "hidden": the host hides the editor first (as Ardour hides a closed VST3 editor); its handler
#    was installed before the plug-in's;
#  - "shown": the editor stays on the screen, so its windowing asks about the frames as they go,
#    and the errors come: the plug-in's own, they never reach the host's handler;
#  - "hidden-after": the host installs a handler that never hands an error on in front of the
#    plug-in's: the hidden editor must not ask about other windows at all.
# Each time the host lives on, its own errors still reach its handler, and (in the first two) its
# handler is in front again once the plug-in has gone.
# Before those (on a server that never had a window manager's atoms, whose uses the server answers
# with errors), the host takes the steps of each order of handlers, instances and editors (see
# pelvanore_xembed_host), lilv unloading the library with the last instance and the host the
# editor's library with its editor, and then makes an X error of its own: it reaches the host's
# handler, and nothing of the plug-in's is left to crash, where another library's handler hands on
# to the plug-in's (the plug-in's library then stays loaded) or not; and a handler the host
# installs while the editor is open never hears of the errors of the editor's closing.
# Skipped (exit 77) without Xvfb.
set -euo pipefail
source "$(dirname "$0")/own_servers.sh"
host="$(realpath "$1")"
bundle="$(realpath "$2")"
uri="$3"

command -v Xvfb >/dev/null 2>&1 || { echo "needs Xvfb: skipped"; exit 77; }
[ -x "$host" ] || { echo "no host at $host"; exit 1; }
[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }

work="$(mktemp -d)"
cleanup() {
    stopProcess "$xvfbPid"
    rm -rf "$work"
}
trap cleanup EXIT
startXServer "$work"

failed=0

# name; the host's steps (joined by +); whether the plug-in's library stays loaded
orders=(
    "plain             handler+make+open+close+free+error                          unloaded"
    "chained           handler+make+chained+open+close+free+error                  kept"
    "chained-reloaded  handler+make+chained+open+close+free+make+open+close+free+error kept"
    "handler-while-open make+open+handler+run+close+free+error                     kept"
    "closed-before-free handler+make+open+close+chained+free+error                 kept"
)
for line in "${orders[@]}"; do
    read -r name steps library <<<"$line"
    IFS=+ read -r -a stepList <<<"$steps"
    home="$work/$name"
    mkdir -p "$home"
    status=0
    HOME="$home" XDG_CONFIG_HOME="$home/.config" timeout --kill-after=5 90 "$host" "$bundle" "$uri" steps "${stepList[@]}" \
        >"$home/output.txt" 2>&1 || status=$?
    if [ "$status" != 0 ]; then
        echo "$name: the host ended with status $status:"; tail -n 5 "$home/output.txt"; failed=1
    elif ! grep -qx "library $library" "$home/output.txt"; then
        echo "$name: the plug-in's library is not $library:"; tail -n 5 "$home/output.txt"; failed=1
    else
        echo "$name: the host's own error reached its handler, the library $library"
    fi
done

for mode in hidden shown hidden-after; do
    home="$work/$mode"
    mkdir -p "$home"
    status=0
    HOME="$home" XDG_CONFIG_HOME="$home/.config" timeout --kill-after=5 90 "$host" "$bundle" "$uri" "$mode" \
        >"$home/output.txt" 2>&1 || status=$?
    rounds=$(sed -n 's/^focus rounds //p' "$home/output.txt")
    if [ "$status" != 0 ]; then
        echo "$mode: the host ended with status $status:"
        grep -v '^editor$' "$home/output.txt" | tail -n 5
        failed=1
    elif [ "${rounds:-0}" -lt 50 ]; then
        echo "$mode: only ${rounds:-no} rounds of focus changes"; failed=1
    else
        echo "$mode: the host lived through $rounds frames destroyed around the focus"
    fi
done
exit "$failed"
