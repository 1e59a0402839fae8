#!/usr/bin/env bash
# How often a rack of MIDI machine scripts makes the audio late in a real host, against a plain
# script in the same host: console jalv on a dummy JACK server of its own in sync mode (48 kHz,
# 256 frames; jackd -S: a slow client lengthens the cycle it runs in), driven by a MIDI controller
# that times the server's cycles (tests/plugin/jack_midi_sender.py). A cycle is late when it is
# longer than one and a half periods.
#
#   bench/midimachines/jalv-script-rack-cycles.sh BUNDLE [SECONDS] [ROUNDS]
#
# BUNDLE is the plug-in's LV2 bundle (build/Pelvanore_artefacts/Release/LV2/Dunmerro.lv2). Cases,
# each a patch whose MIDI machine slots hold the script, loaded by a program change:
#  - plain: a script that sends its notes, in the first slot (the baseline);
#  - compare1: OnFrame compares two equal strings of 12 MB without end, in the first slot;
#  - compare4: the same script in all four slots;
#  - alternate4: in all four slots, the comparison without end in every other frame only, so that
#    no script is stopped block after block (none is switched off): the four share the block's
#    slice in every other block.
# Each case is loaded by its program change and plays a note every 0.6 s for SECONDS (20 unless
# given), the cycles timed from the program change on, in ROUNDS rounds (3 unless given), the cases
# alternating within a round. Written: each round's late cycles (of the cycles timed) and longest
# cycle per case, then per case the median of its late cycles and its difference from the plain
# script's median of the same rounds ("vsPlain").
#
# Target (the rack's scripts sharing one slice of the block, a script its bound stops block after
# block switched off): compare4 late in at most 40 more cycles of 20 s than plain.
set -euo pipefail
checks="$(cd "$(dirname "$0")/../../tests/plugin" && pwd)"
source "$checks/jack_private_shm.sh" "$@"
bundle="$(realpath "$1")"
seconds="${2:-20}"
rounds="${3:-3}"
product="$(basename "$bundle" .lv2)"
uri="https://pelvanore.example/plugins/$product"
cases=(plain compare1 compare4 alternate4)
source "$checks/jalv_script_session.sh" rackcycles

printf 'function OnNote (c, p, v) Note (c, p, v) end\n' >"$settings/MIDIMachines/plain.lua"
printf 'a = string.rep ("x", 12e6) b = string.rep ("x", 12e6)\nfunction OnFrame () while true do if a == b then end end end\n' \
    >"$settings/MIDIMachines/compare.lua"
printf 'a = string.rep ("x", 12e6) b = string.rep ("x", 12e6) n = 0\nfunction OnFrame () n = n + 1 if n %% 2 == 0 then while true do if a == b then end end end end\n' \
    >"$settings/MIDIMachines/alternate.lua"
printf '<patch><midimachine1 value="plain"/></patch>\n' >"$settings/BassPatches/001 _plain.opatch"
printf '<patch><midimachine1 value="compare"/></patch>\n' >"$settings/BassPatches/002 _compare1.opatch"
printf '<patch><midimachine1 value="compare"/><midimachine2 value="compare"/><midimachine3 value="compare"/><midimachine4 value="compare"/></patch>\n' \
    >"$settings/BassPatches/003 _compare4.opatch"
printf '<patch><midimachine1 value="alternate"/><midimachine2 value="alternate"/><midimachine3 value="alternate"/><midimachine4 value="alternate"/></patch>\n' \
    >"$settings/BassPatches/004 _alternate4.opatch"
startConsoleJalv rackcycles

declare -A late
for round in $(seq 1 "$rounds"); do
    program=0
    for name in "${cases[@]}"; do
        program=$((program + 1))
        # The cycles are timed from the program change on: the scripts' first blocks count too.
        steps=(cycles:start "$(printf "midi:c0,%02x" "$program")")
        for i in $(seq 1 $((seconds * 10 / 6))); do
            steps+=("$(printf "midi:90,%02x,64" $((40 + i % 12)))" wait:0.3 "$(printf "midi:80,%02x,00" $((40 + i % 12)))" wait:0.3)
        done
        steps+=(cycles:stop)
        heard=$(/usr/bin/python3 "$sender" rackcycles:in "${steps[@]}")
        alive "$name played"
        tr -d '\r' <"$log" | grep -qx "Load Patch: $(printf '%03d' "$program") _$name" || { echo "program $program did not load"; exit 1; }
        count=$(awk '$1 == "late" { print $3 }' <<<"$heard")
        of=$(awk '$1 == "late" { print $5 }' <<<"$heard")
        ms=$(awk '$1 == "longest" { print $3 }' <<<"$heard")
        late[$name]="${late[$name]:-} $count"
        printf 'round %d  %-9s late %5s of %6s cycles, longest %7s ms\n' "$round" "$name" "$count" "$of" "$ms"
    done
done

median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print v[int ((NR + 1) / 2)] }'; }
plain=$(median "${late[plain]}")
echo "median late cycles of $seconds s, and the difference from the plain script's (vsPlain)"
for name in "${cases[@]}"; do
    m=$(median "${late[$name]}")
    printf '  %-9s %5s  vsPlain %+d\n' "$name" "$m" $((m - plain))
done
