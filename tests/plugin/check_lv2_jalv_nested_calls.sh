#!/usr/bin/env bash
# A MIDI machine script that nests string.gsub through its own replacement function (each
# replacement calls the same string.gsub again) 40, 60 and 190 levels deep, in console jalv on a
# dummy JACK server of the check's own, driven by a MIDI controller that also listens to the
# plug-in's MIDI output (tests/plugin/jack_midi_sender.py). JACK's process thread, where OnNote
# runs, has a stack of 512 KB. For each depth, a patch with the script in a MIDI machine slot is
# loaded by a program change, and:
#  - OnNote sends its note, then nests: jalv lives, the script's error ("C stack overflow") is
#    said once in the log however many notes raise it, and every note comes out of the plug-in;
#  - the script's main chunk nests as it loads (on jalv's main thread): jalv lives, and the notes
#    played through the machine come out.
set -euo pipefail
source "$(dirname "$0")/jack_private_shm.sh" "$@"
bundle="$(realpath "$1")"
uri="$2"
product="$3"
sender="$(dirname "$0")/jack_midi_sender.py"
startupSeconds=6 # the start-up's three one-second ticks, with room for a loaded machine
notes=4
rate=48000

[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
for tool in jalv jackd; do
    command -v "$tool" >/dev/null || { echo "needs $tool (scripts/setup.sh)"; exit 1; }
done

home="$(mktemp -d)"
server="${PELVANORE_JACK_SERVER:-pelvanore-nested-$$}"
pids=()
# The latest first: jalv closes its JACK client while the server still runs (a client closed after
# its server waits in libjack for good).
cleanup() {
    exec 3>&- || true
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$home"
}
trap cleanup EXIT

export HOME="$home" XDG_CONFIG_HOME="$home/.config" JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1
export LV2_PATH="$(dirname "$bundle")"
unset DISPLAY

jackd -S -n "$server" -d dummy -r "$rate" -p 256 >"$home/jackd.txt" 2>&1 &
pids+=($!)
for _ in $(seq 1 50); do
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.2
done
jack_lsp >/dev/null 2>&1 || { echo "the dummy JACK server did not start"; cat "$home/jackd.txt"; exit 1; }

# The scripts, and a numbered patch for each: program 1 to 3 nest in OnNote, 4 to 6 as they load.
settings="$home/.config/Pelvanore"
mkdir -p "$settings/MIDIMachines" "$settings/BassPatches"
nest='function nest (n) if n > 0 then string.gsub ("a", "a", function () nest (n - 1) end) end end'
program=0
for place in Note Load; do
    for depth in 40 60 190; do
        program=$((program + 1))
        name="$place$depth"
        if [ "$place" = Note ]; then
            printf '%s\nfunction OnNote (c, p, v) Note (c, p, v) nest (%d) end\n' "$nest" "$depth"
        else
            printf '%s\nnest (%d)\nfunction OnNote (c, p, v) Note (c, p, v) end\n' "$nest" "$depth"
        fi >"$settings/MIDIMachines/$name.lua"
        printf '<patch><midimachine1 value="%s"/></patch>\n' "$name" >"$settings/BassPatches/00$program _$name.opatch"
    done
done
echo "<patch/>" >"$settings/BassPatches/Start.opatch"
printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="patch" val="Start"/>\n</PROPERTIES>\n' \
    >"$settings/$product.settings"
log="$settings/$product Log LV2.txt"

# jalv reads its console commands from standard input: a pipe that stays open and silent.
mkfifo "$home/console"
exec 3<>"$home/console"
jalv -n nest "$uri" <"$home/console" 3>&- >"$home/jalv.txt" 2>&1 &
jalvPid=$!
pids+=("$jalvPid")
for _ in $(seq 1 $((startupSeconds * 10))); do
    grep -qa "^<<" "$log" 2>/dev/null && break
    sleep 0.1
done
grep -qa "^<<" "$log" || { echo "the start-up did not finish in jalv"; cat "$home/jalv.txt"; exit 1; }

alive() { kill -0 "$jalvPid" 2>/dev/null || { echo "jalv ended ($1):"; tail -n 20 "$home/jalv.txt"; exit 1; }; }

program=0
for place in Note Load; do
    for depth in 40 60 190; do
        program=$((program + 1))
        name="$place$depth"
        patch="00$program _$name"
        /usr/bin/python3 "$sender" nest:in "$(printf "midi:c0,%02x" "$program")" wait:0.5
        for _ in $(seq 1 50); do
            tr -d '\r' <"$log" | grep -cx "Load Patch: $patch" >/dev/null && break
            sleep 0.1
        done
        tr -d '\r' <"$log" | grep -cx "Load Patch: $patch" >/dev/null || { echo "program $program did not load $patch"; cat "$log"; exit 1; }
        alive "$name loaded"

        # Notes one after another, the plug-in's MIDI output heard meanwhile.
        steps=(hear:nest:out wait:1.0)
        for i in $(seq 1 "$notes"); do
            steps+=("$(printf "midi:90,%02x,64" $((40 + i)))" wait:0.2 "$(printf "midi:80,%02x,00" $((40 + i)))" wait:0.2)
        done
        heard=$(/usr/bin/python3 "$sender" nest:in "${steps[@]}" wait:0.5)
        alive "$name played"

        # Each pitch played starts at least once (the plug-in may start a note again as it bends).
        starts=$(awk -F'[ ,]' '$1 == "heard" && $2 ~ /^9/ && $4 != "00" { print $3 }' <<<"$heard" | sort -u | wc -l)
        [ "$starts" = "$notes" ] || { echo "$name: $starts of $notes notes came out:"; echo "$heard"; tail -n 20 "$log"; exit 1; }

        said=$(tr -d '\r' <"$log" | grep -c "\"$name\".*C stack overflow" || true)
        if [ "$place" = Note ]; then
            # On a busy machine the first calls on JACK's thread, which meet its stack's pages for
            # the first time, may be stopped by the block's share of time before they nest that
            # deep: more notes, until one nests to the end.
            for _ in 1 2 3 4; do
                [ "$said" = 0 ] && tr -d '\r' <"$log" | grep -q "\"$name\".*stopped: ran past" || break
                /usr/bin/python3 "$sender" nest:in midi:90,30,64 wait:0.2 midi:80,30,00 wait:0.3 midi:90,31,64 wait:0.2 midi:80,31,00 wait:0.3
                said=$(tr -d '\r' <"$log" | grep -c "\"$name\".*C stack overflow" || true)
            done
            [ "$said" = 1 ] || { echo "$name: the script's error is said $said times, not once:"; tail -n 20 "$log"; exit 1; }
        fi
        echo "$name: jalv lives, the $starts notes came out, \"C stack overflow\" said $said time(s)"
    done
done

echo "jalv lived through string.gsub nested 40, 60 and 190 deep in OnNote and as a script loads; each error was said once and every note came out"
