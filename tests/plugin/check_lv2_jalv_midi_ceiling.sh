#!/usr/bin/env bash
# A MIDI machine script that floods its output, in console jalv on a dummy JACK server of the
# check's own (48 kHz, 256 frames), driven and heard by a JACK MIDI controller
# (tests/plugin/jack_midi_sender.py): OnFrame sends 1000 control changes, within the block's
# instruction budget (a script stopped at its budget block after block is switched off), and notes
# pass through the machine. The plug-in's MIDI
# output port holds a few KB: what the rack sends in one block stays within the ceiling of a
# frame's MIDI, 128 control changes, beside the notes' own messages, so that nothing overruns the
# port and every note played comes out with its note-off, in order. The check hears the output,
# counts the most messages of one cycle, the control changes and each pitch's note-ons and
# note-offs, and reads the log, which says the drops once, naming the script. jalv must live.
set -euo pipefail
source "$(dirname "$0")/jack_private_shm.sh" "$@"
bundle="$(realpath "$1")"
uri="$2"
product="$3"
notes=8
ceiling=128                       # TarvexFrame::maxMidiMessages
noteMessages=$((4 * 32 + 1))      # TarvexFrame::maxNoteMessages
source "$(dirname "$0")/jalv_script_session.sh" ceiling

echo 'function OnFrame () for i = 1, 1000 do Control (1, 7, 5) end end' >"$settings/MIDIMachines/Flood.lua"
addScriptPatch 1 Flood
startConsoleJalv ceiling
loadProgram ceiling 1 Flood

# Notes one after another, each held 0.2 s, the plug-in's MIDI output heard meanwhile.
steps=(hear:ceiling:out wait:0.5)
for i in $(seq 1 "$notes"); do
    steps+=("$(printf "midi:90,%02x,64" $((40 + i)))" wait:0.2 "$(printf "midi:80,%02x,00" $((40 + i)))" wait:0.2)
done
heard=$(/usr/bin/python3 "$sender" ceiling:in "${steps[@]}" wait:0.5)
alive "the flood played"

most=$(awk '$1 == "most" { print $5 }' <<<"$heard")
controls=$(grep -c "^heard b0,07,05$" <<<"$heard" || true)
echo "most messages in a cycle: $most; control changes heard: $controls"
[ "$controls" -gt 0 ] || { echo "no control change came out"; exit 1; }
[ "$most" -le $((ceiling + noteMessages)) ] ||
    { echo "a cycle carried $most messages, past the ceiling's $ceiling and the notes' $noteMessages"; exit 1; }

# Each pitch: a note-on, then its note-off (a note-off, or a note-on of velocity 0), alternating.
for i in $(seq 1 "$notes"); do
    pitch=$(printf "%02x" $((40 + i)))
    events=$(awk -F'[ ,]' -v pitch="$pitch" '$1 == "heard" && $3 == pitch && $2 ~ /^[89]/ {
        print (($2 ~ /^9/ && $4 != "00") ? "on" : "off") }' <<<"$heard" | tr '\n' ' ')
    [ "$events" = "on off " ] || { echo "pitch 0x$pitch came out as: $events(a note-on and its note-off expected)"; exit 1; }
done

said=$(tr -d '\r' <"$log" | grep -c "Script \"Flood\".*MIDI messages were dropped" || true)
[ "$said" = 1 ] || { echo "the drops are said $said times, not once:"; tail -n 20 "$log"; exit 1; }
alive "the end"
echo "jalv carried the flood: at most $most messages a cycle, $controls control changes, every one of the $notes notes with its note-off, the drops said once"
