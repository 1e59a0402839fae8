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
notes=4
source "$(dirname "$0")/jalv_script_session.sh" nested

# The scripts, and a numbered patch for each: program 1 to 3 nest in OnNote, 4 to 6 as they load.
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
        addScriptPatch "$program" "$name"
    done
done
startConsoleJalv nest

program=0
for place in Note Load; do
    for depth in 40 60 190; do
        program=$((program + 1))
        name="$place$depth"
        loadProgram nest "$program" "$name"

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
