#!/usr/bin/env bash
# Ardour 7's window with the plug-in on an audio track, opening and closing its editor as a user
# does, many times over: on an X server of the check's own under openbox, on a dummy JACK server
# of its own, in a home of its own (the terms accepted, so the editor shows its panel). For the
# VST3 and then the LV2, a session made by ardour7-lua (tests/plugin/ardour_window_session.lua) is
# opened in Ardour's window, its mixer shown, and each cycle double-clicks the plug-in in the
# track strip's processor box, leaves the editor about a second on the screen, closes it with the
# close button of its window's title bar and leaves it closed about a second. Ardour hides a closed
# VST3 editor (the hidden window keeps getting the host's focus messages) and deletes a closed LV2
# one. Checks that Ardour lives through every cycle, that the editor opens and closes each time,
# and that Ardour's standard error holds no X error; prints the cycles and their time for each
# format. The screen with the first editor open is left in the screenshot folder, and so is the
# screen at a failure.
#
#     check_ardour_editor_cycles.sh VST3_BUNDLE LV2_BUNDLE LV2_URI PRODUCT VERSION SCREENSHOTS WINDOW_CHECK [CYCLES]
#
# Skipped (exit 77) without Ardour's window, ardour7-lua, Ardour's VST3 scanner, Xvfb, openbox,
# jackd, xdotool or xwininfo.
set -euo pipefail
source "$(dirname "$0")/jack_private_shm.sh" "$@"
source "$(dirname "$0")/own_servers.sh"
vst3Bundle="$(realpath "$1")"
lv2Bundle="$(realpath "$2")"
lv2Uri="$3"
product="$4"
version="$5"
screenshots="$6"
windowCheck="$7"
cycles="${8:-60}"
sessionScript="$(realpath "$(dirname "$0")/ardour_window_session.lua")"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
openSeconds=1
closedSeconds=1
# Where the plug-in's entry in the track strip's processor box is, from the top left corner of
# Ardour's main window showing its mixer (Ardour 7.3, at the size instant.xml below gives it).
entryX=327
entryY=214

ardour="$(command -v ardour7 || command -v ardour || true)"
[ -n "$ardour" ] || { echo "needs Ardour's window (ardour7 or ardour): skipped"; exit 77; }
for tool in ardour7-lua Xvfb openbox jackd jack_lsp xdotool xwininfo; do
    command -v "$tool" >/dev/null 2>&1 || { echo "needs $tool: skipped"; exit 77; }
done
[ -x "$scanner" ] || { echo "needs Ardour's VST3 scanner ($scanner): skipped"; exit 77; }
[ -d "$vst3Bundle" ] || { echo "no VST3 bundle at $vst3Bundle"; exit 1; }
[ -d "$lv2Bundle" ] || { echo "no LV2 bundle at $lv2Bundle"; exit 1; }
mkdir -p "$screenshots"

home="$(mktemp -d)"
ardourPid=""
cleanup() {
    stopProcess "$ardourPid"
    stopProcess "$jackdPid"
    stopProcess "$windowManagerPid"
    stopProcess "$xvfbPid"
    rm -rf "$home"
}
trap cleanup EXIT

startXServer "$home" 1600x1200x24
startWindowManager "$home"
startJackServer "ardourcycles$$" "$home/jackd.txt" 1024

# The bundles where Ardour looks, lv2core's vocabulary beside the LV2 one.
mkdir -p "$home/vst3" "$home/lv2"
ln -s "$vst3Bundle" "$home/vst3/"
ln -s "$lv2Bundle" "$home/lv2/"
ln -s /usr/lib/lv2/core.lv2 "$home/lv2/"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" VST3_PATH="$home/vst3" LV2_PATH="$home/lv2"

# Ardour as after its first start: no welcome, its engine on JACK at once, no word on locked memory.
mkdir -p "$home/.config/ardour7"
touch "$home/.config/ardour7/.a7"
cat >"$home/.config/ardour7/config" <<'CONFIG'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="JACK" driver="" device="" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
CONFIG
cat >"$home/.config/ardour7/instant.xml" <<'INSTANT'
<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <no-memory-warning/>
  <Main x="100" y="100" w="1348" h="800"/>
</instant>
INSTANT
# The plug-in's terms accepted, so that its editor opens on its panel.
mkdir -p "$home/.config/Pelvanore"
cat >"$home/.config/Pelvanore/$product.settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES><VALUE name="eula-plugin" val="$version"/></PROPERTIES>
SETTINGS

# Ardour lists a VST3 plug-in once its scanner has indexed the bundle.
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f -q "$home/vst3/$(basename "$vst3Bundle")" >"$home/scan.txt" 2>&1 ||
    { echo "Ardour's scanner did not index the VST3 bundle:"; cat "$home/scan.txt"; exit 1; }

screenshot() { # name
    "$windowCheck" digest "$(($(xwininfo -root | awk '/Window id/ { print $4; exit }')))" "$screenshots/$1.png" 0 0 1 1 \
        >/dev/null 2>&1 || true
}

# The plug-in's editor window (its title names the track and the plug-in), if on the screen.
editorWindow() {
    xdotool search --onlyvisible --name "^track: $product " 2>/dev/null | head -n 1 || true
}

# Waits up to seconds for the editor window to be on the screen (shown) or not (hidden), while
# Ardour runs; true when it is.
awaitEditor() { # shown|hidden seconds
    for _ in $(seq $(($2 * 20))); do
        editor="$(editorWindow)"
        if [ "$1" = shown ]; then [ -n "$editor" ] && return 0; else [ -z "$editor" ] && return 0; fi
        kill -0 "$ardourPid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# Runs the cycles on the plug-in in one format; prints the figures.
runCycles() { # format (VST3 or LV2) plug-in (name or URI)
    local format="$1" plugin="$2" name="cycles-${1,,}"
    local session="$home/$name"
    # Headless Ardour now and then ends by a fault of its own while it makes the session (in its
    # transport masters, when JACK refused their ports: about 1 in 20 here): it is made again then,
    # unless the plug-in's log says the plug-in crashed.
    local attempt
    for attempt in 1 2 3; do
        rm -rf "$session"
        ardour7-lua "$sessionScript" "$session" "$name" "$format" "$plugin" >"$home/$name-lua.txt" 2>&1 </dev/null &&
            break
        echo "$format: ardour7-lua did not make the session (attempt $attempt):"
        tail -n 20 "$home/$name-lua.txt"
        if grep -qs "Crash:" "$home/.config/Pelvanore/$product Log"*; then
            echo "$format: the plug-in's log reports a crash of its own"
            exit 1
        fi
        [ "$attempt" -lt 3 ] || exit 1
    done

    "$ardour" -n -a "$session/$name.ardour" >"$home/$name-ardour.txt" 2>&1 </dev/null &
    ardourPid=$!
    local main=""
    for _ in $(seq 600); do
        main="$(xdotool search --onlyvisible --name "^$name - Ardour\$" 2>/dev/null | head -n 1 || true)"
        [ -n "$main" ] && break
        kill -0 "$ardourPid" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$main" ] || { screenshot "ardour-cycles-$name-start"; echo "$format: Ardour's window did not open:"; tail -n 20 "$home/$name-ardour.txt"; exit 1; }
    sleep 3
    xdotool windowactivate --sync "$main" key --window "$main" alt+m
    sleep 2
    local mainX mainY
    read -r mainX mainY < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }')

    local start=$SECONDS completed=0 cycle editor x y width
    for cycle in $(seq 1 "$cycles"); do
        # A busy machine may take a double-click for two clicks: it is tried again.
        for _ in 1 2 3; do
            xdotool mousemove $((mainX + entryX)) $((mainY + entryY)) click --repeat 2 --delay 80 1
            awaitEditor shown 4 && break
        done
        kill -0 "$ardourPid" 2>/dev/null || { echo "$format: Ardour ended in cycle $cycle, as the editor opened"; break; }
        [ -n "$editor" ] || { screenshot "ardour-cycles-$name-open"; echo "$format: the editor did not open in cycle $cycle"; break; }
        sleep "$openSeconds"
        [ "$cycle" != 1 ] || screenshot "ardour-cycles-$name-editor"

        read -r x y width < <(xwininfo -id "$editor" | awk '/Absolute upper-left X/ { x = $NF }
            /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF } END { print x, y, w }')
        # The close button at the right end of openbox's title bar, above the window.
        xdotool mousemove $((x + width - 10)) $((y - 9)) click 1
        awaitEditor hidden 5 || true
        kill -0 "$ardourPid" 2>/dev/null || { echo "$format: Ardour ended in cycle $cycle, as the editor closed"; break; }
        [ -z "$editor" ] || { screenshot "ardour-cycles-$name-close"; echo "$format: the editor did not close in cycle $cycle"; break; }
        sleep "$closedSeconds"
        kill -0 "$ardourPid" 2>/dev/null || { echo "$format: Ardour ended in cycle $cycle, with the editor closed"; break; }
        completed=$cycle
    done

    local alive=yes status=0
    if ! kill -0 "$ardourPid" 2>/dev/null; then
        alive=no
        wait "$ardourPid" || status=$?
        ardourPid=""
    fi
    if grep -q "X Window System error" "$home/$name-ardour.txt"; then
        echo "$format: Ardour's standard error holds an X error:"
        grep -A 3 "X Window System error" "$home/$name-ardour.txt" | head -n 4
        failed=1
    fi
    if [ "$alive" = no ]; then
        echo "$format: Ardour ended with status $status after $completed whole cycles ($((SECONDS - start)) s)"
        failed=1
    elif [ "$completed" -lt "$cycles" ]; then
        failed=1
    else
        echo "$format: Ardour lived through $cycles cycles of opening and closing the editor ($((SECONDS - start)) s), with no X error"
    fi
    stopProcess "$ardourPid"
    ardourPid=""
}

failed=0
runCycles VST3 "$product"
runCycles LV2 "$lv2Uri"
exit "$failed"
