# shellcheck shell=bash disable=SC2154  # $editorWidth and $editorHeight come from the sourcing script
# Sourced by the end-to-end checks in jalv.gtk3, whose arguments are those of every such check: the
# LV2 bundle ($bundle), its plug-in's URI ($uri), the product's name ($product), the screenshot
# folder ($screenshots), the window check ($windowCheck) and the version ($version); after they set
# editorWidth and editorHeight: skips (exit 77) without Xvfb, openbox, jalv.gtk3, jackd or xdotool; a home of its own ($home, removed on exit
# with every process started here, last started first), a display of its own under openbox, a
# dummy JACK server of its own (named by PELVANORE_JACK_SERVER when set); then
#  - writeSettings [VALUE...]: the plug-in's settings with the terms of $version accepted and the
#    VALUE lines given ($settings is the settings folder, $log the plug-in's log);
#  - startJalvGtk NAME: jalv.gtk3 as JACK client NAME, until its start-up has run and its editor
#    shows ($editor, at $editorX, $editorY on the screen);
#  - clickEditor X Y, awaitColour NAME X Y RRGGBB TOLERANCE [SECONDS], awaitCheck SECONDS CHECK...
#    for the editor's points (editor coordinates);
#  - choose NAME X Y TEXT: a list's popup opened by a click at X, Y, TEXT typed into its search and
#    Return, each step waiting for what it shows.

bundle="$(realpath "$1")"
uri="$2"
product="$3"
screenshots="$4"
windowCheck="$5"
version="$6"

for tool in Xvfb openbox jalv.gtk3 jackd xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "needs $tool: skipped"; exit 77; }
done
[ -x "$windowCheck" ] || { echo "no window check at $windowCheck"; exit 1; }
mkdir -p "$screenshots"

home="$(mktemp -d)"
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; wait "${pids[$i]}" 2>/dev/null || true; done
    rm -rf "$home"
}
trap cleanup EXIT

export HOME="$home" XDG_CONFIG_HOME="$home/.config" JACK_DEFAULT_SERVER="${PELVANORE_JACK_SERVER:-pelvanore-gtk-$$}"
export JACK_NO_AUDIO_RESERVATION=1 LV2_PATH="$(dirname "$bundle")"
settings="$home/.config/Pelvanore"
log="$settings/$product Log LV2.txt"
waitSeconds=10

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.05; done
[ -s "$home/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$home/display")"
openbox >"$home/openbox.txt" 2>&1 &
pids+=($!)

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$home/jackd.txt" 2>&1 &
pids+=($!)
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
jack_lsp >/dev/null 2>&1 || { echo "the dummy JACK server did not start"; cat "$home/jackd.txt"; exit 1; }

writeSettings() {
    mkdir -p "$settings"
    {
        printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
        printf '  <VALUE name="eula-plugin" val="%s"/>\n' "$version"
        for line in "$@"; do printf '  %s\n' "$line"; done
        printf '</PROPERTIES>\n'
    } >"$settings/$product.settings"
}

# The editor's window: the editorWidth x editorHeight X window at the bottom of jalv's window
# (socket, plug, editor), once the start-up has run ("<<" in the log).
editor="" editorX=0 editorY=0
startJalvGtk() {
    jalv.gtk3 -n "$1" "$uri" >"$home/jalv.txt" 2>&1 &
    pids+=($!)
    local top="" window
    editor=""
    for _ in $(seq 150); do
        if grep -qa "^<<" "$log" 2>/dev/null; then
            top=$(xdotool search --name "^$product\$" 2>/dev/null | head -n 1 || true)
            window="$top"
            while [ -n "$window" ]; do
                editor="$window"
                window=$(xwininfo -children -id "$editor" | awk -v size="${editorWidth}x${editorHeight}" '! found && $0 ~ size { print $1; found = 1 }')
            done
            [ -n "$editor" ] && [ "$editor" != "$top" ] && break
        fi
        sleep 0.1
    done
    [ -n "$editor" ] && [ "$editor" != "$top" ] || { echo "jalv.gtk3 showed no editor"; cat "$home/jalv.txt"; exit 1; }
    read -r editorX editorY < <(xwininfo -id "$editor" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }')
}

clickEditor() { xdotool mousemove $((editorX + $1)) $((editorY + $2)) click 1; }

# awaitColour NAME X Y RRGGBB TOLERANCE [SECONDS]: waits until the editor's pixel has the colour
# (waitSeconds at most), keeping the screenshot as NAME.png; false, with the last check's line,
# when it never did.
awaitColour() {
    local tries=$((${6:-$waitSeconds} * 10))
    for _ in $(seq "$tries"); do
        "$windowCheck" colour "$((editor))" "$screenshots/$1.png" "$2" "$3" "$4" "$5" >/dev/null && return 0
        sleep 0.1
    done
    "$windowCheck" colour "$((editor))" "$screenshots/$1.png" "$2" "$3" "$4" "$5"
    return 1
}

# awaitCheck SECONDS CHECK...: waits until the shell command CHECK passes (SECONDS at most).
awaitCheck() {
    local seconds="$1"
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The area the lists' popups open in: centred, as high as their entries.
popupArea=(250 100 500 460)
popupDigest() { "$windowCheck" digest "$((editor))" "$screenshots/$1.png" "${popupArea[@]}"; }
popupDiffers() { [ "$(popupDigest "$1")" != "$2" ]; }

# choose NAME X Y TEXT: a click on the list at X, Y opens its popup, which changes the popup's area
# (the click comes again, three times at most, when it opened nothing, as on a loaded machine); the
# typed TEXT then shows in the popup's search, and Return takes its first match. Screenshots as
# NAME-*.png.
choose() {
    local before attempt
    before="$(popupDigest "$1-before")"
    for attempt in 1 2 3; do
        clickEditor "$2" "$3"
        awaitCheck 3 popupDiffers "$1-popup" "$before" && break
        [ "$attempt" -lt 3 ] || { echo "a click on the list opened no popup"; return 1; }
    done
    before="$(popupDigest "$1-popup")"
    xdotool type --delay 80 "$4"
    awaitCheck "$waitSeconds" popupDiffers "$1-typed" "$before" ||
        { echo "typing \"$4\" into the popup's search showed nothing"; return 1; }
    xdotool key Return
    xdotool mousemove 0 0
}
