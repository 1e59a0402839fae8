#!/usr/bin/env bash
# MIDI machine scripts whose OnNote takes steps the instruction count does not see, or leaves the
# collector work to do, in console jalv on a dummy JACK server of the check's own in sync mode
# (jackd -S: a slow client lengthens the cycle it runs in), driven by a MIDI controller that times
# the server's cycles (tests/plugin/jack_midi_sender.py). Each script makes its values as it
# loads, and in OnNote sends its note first:
#  - equal: 1000 comparisons of two equal strings of 15 MB; less: the same with "<"; key: 1000
#    lookups of a table whose key is an equal string of 15 MB;
#  - collide: 10 000 lookups of a missing key among 20 000 number keys of one hash;
#  - next: 1000 calls of next over a table of 2^20 slots emptied at load;
#  - unpack: select ('#', table.unpack (t)) over 999 000 values, in a coroutine whose stack grew
#    as the script loaded;
#  - coroutines: 20 000 coroutines resumed, each running about 900 instructions;
#  - pause: the collector set to a pause of 0 and a step multiplier of a million at load, 300 000
#    tables kept, and 200 tables made in OnNote;
#  - weak: a weak-keyed table of 10 000 keys chained against its order, and collectgarbage () in
#    OnNote;
#  - counts and positions past an int, which Lua's functions cut to 32 bits: rep: string.rep ("",
#    -2147483649), 2^31 - 1 copies; concat: 10 table.concat (E, "", 2^32 + 1, 2e6) over 2e6 empty
#    strings, each from the first; insert and remove: table.insert (T, 2^32 + 1, 0) and
#    table.remove (T, 2^32 + 1) on 2e6 items, at the front; unpack32 and unpacknan:
#    table.unpack (T, 2^32, 9e5) and (T, 0/0, 9e5), from 0;
#  - maxn: 10 table.maxn (T) over 2e6 items, each a walk over every key.
# For each, a patch with the script in a MIDI machine slot is loaded by a program change, notes
# are played, and the longest cycle meanwhile must stay within twice the longest cycle of a
# plain script (that sends its notes and nothing else) plus 10 ms. A busy machine lengthens a
# cycle now and then whatever runs in it, while a script that holds the cycle does so at every
# note: each case plays its notes in three rounds, and its longest cycle is that of its quietest
# round. The table of cycles and of the notes heard (the fewest of a round) is written to standard
# output, whole even when a case fails; every note must come out, and jalv must live.
set -euo pipefail
source "$(dirname "$0")/jack_private_shm.sh" "$@"
bundle="$(realpath "$1")"
uri="$2"
product="$3"
notes=6
cases=(plain equal less key collide next unpack coroutines pause weak rep concat insert remove unpack32 unpacknan maxn)
source "$(dirname "$0")/jalv_script_session.sh" cycles

# What each script makes as it loads, and what its OnNote does after the note.
declare -A setUp work
setUp[plain]=''
work[plain]=''
setUp[equal]="a = ('x'):rep (15e6) b = a:sub (1)"
work[equal]='for i = 1, 1000 do local r = a == b end'
setUp[less]="a = ('x'):rep (15e6) b = a:sub (1)"
work[less]='for i = 1, 1000 do local r = a < b end'
setUp[key]="a = ('x'):rep (15e6) b = a:sub (1) t = { [a] = 1 }"
work[key]='for i = 1, 1000 do local r = t[b] end'
setUp[collide]='h = {} for i = 0, 20000 do h[2^52 + i * 2^32 + (2^31 - i) - 1] = i end missing = 2^52 + 40001 * 2^32 + (2^31 - 40001) - 1'
work[collide]='for i = 1, 10000 do local r = h[missing] end'
setUp[next]='e = {} for i = 1, 2^20 do e[i + 0.5] = i end for k in pairs (e) do e[k] = nil end'
work[next]='for i = 1, 1000 do local r = next (e) end'
setUp[unpack]='t = {} for i = 1, 999000 do t[i] = i end unpacker = coroutine.wrap (function () while true do coroutine.yield (select ("#", table.unpack (t))) end end) unpacker ()'
work[unpack]='for i = 1, 20 do local r = unpacker () end'
setUp[coroutines]='local function f () while true do local x = 0 for i = 1, 300 do x = x + i end coroutine.yield () end end cos = {} for i = 1, 20000 do cos[i] = coroutine.wrap (f) end'
work[coroutines]='for i = 1, 20000 do cos[i] () end'
setUp[pause]="keep = {} for i = 1, 300000 do keep[i] = {} end collectgarbage ('setpause', 0) collectgarbage ('setstepmul', 1e6)"
work[pause]='for i = 1, 200 do local x = {} end'
# The keys chained against the table's own order: each key's value is the key before it, and the
# last key is kept, so that each pass of the final phase over the table finds one more key alive.
setUp[weak]="chain = setmetatable ({}, { __mode = 'k' }) for i = 1, 10000 do chain[{}] = true end local order = {} for k in pairs (chain) do order[#order + 1] = k end for i = 2, #order do chain[order[i]] = order[i - 1] end root = order[#order] order = nil"
work[weak]='collectgarbage ()'
setUp[rep]=''
work[rep]='string.rep ("", -2147483649)'
setUp[concat]='E = {} for i = 1, 2e6 do E[i] = "" end'
work[concat]='for i = 1, 10 do local s = table.concat (E, "", 2^32 + 1, 2e6) end'
setUp[insert]='T = {} for i = 1, 2e6 do T[i] = i end'
work[insert]='table.insert (T, 2^32 + 1, 0)'
setUp[remove]='T = {} for i = 1, 2e6 do T[i] = i end'
work[remove]='table.remove (T, 2^32 + 1)'
setUp[unpack32]='T = {} for i = 1, 2e6 do T[i] = i end'
work[unpack32]='local n = select ("#", table.unpack (T, 2^32, 9e5))'
setUp[unpacknan]='T = {} for i = 1, 2e6 do T[i] = i end'
work[unpacknan]='local n = select ("#", table.unpack (T, 0/0, 9e5))'
setUp[maxn]='T = {} for i = 1, 2e6 do T[i] = i end'
work[maxn]='for i = 1, 10 do local n = table.maxn (T) end'

program=0
for name in "${cases[@]}"; do
    program=$((program + 1))
    printf '%s\nfunction OnNote (c, p, v)\n  Note (c, p, v)\n  if v > 0 then %s end\nend\n' "${setUp[$name]}" "${work[$name]}" \
        >"$settings/MIDIMachines/$name.lua"
    addScriptPatch "$program" "$name"
done
startConsoleJalv cycles

declare -A longest heardStarts
program=0
for name in "${cases[@]}"; do
    program=$((program + 1))
    loadProgram cycles "$program" "$name"

    # Notes one after another while the cycles are timed and the plug-in's MIDI output is heard,
    # in rounds.
    longest[$name]=""
    heardStarts[$name]=$notes
    for round in 1 2 3; do
        steps=(hear:cycles:out wait:1.0 cycles:start)
        for i in $(seq 1 "$notes"); do
            steps+=("$(printf "midi:90,%02x,64" $((40 + i)))" wait:0.3 "$(printf "midi:80,%02x,00" $((40 + i)))" wait:0.3)
        done
        steps+=(cycles:stop wait:0.5)
        heard=$(/usr/bin/python3 "$sender" cycles:in "${steps[@]}")
        alive "$name played"

        ms=$(awk '$1 == "longest" { print $3 }' <<<"$heard")
        longest[$name]=$(awk -v ms="$ms" -v least="${longest[$name]}" 'BEGIN { print (least == "" || ms < least) ? ms : least }')
        starts=$(awk -F'[ ,]' '$1 == "heard" && $2 ~ /^9/ && $4 != "00" { print $3 }' <<<"$heard" | sort -u | wc -l)
        if [ "$starts" != "$notes" ] && [ "$starts" -lt "${heardStarts[$name]}" ]; then
            heardStarts[$name]=$starts
            echo "$name, round $round: $starts of $notes notes came out"
        fi
    done
done

bound=$(awk -v plain="${longest[plain]}" 'BEGIN { printf "%.1f", 2 * plain + 10 }')
echo "longest cycle while notes play, ms (bound: twice the plain script's plus 10 ms = $bound), notes heard"
failed=0 lost=0
for name in "${cases[@]}"; do
    verdict=$(awk -v ms="${longest[$name]}" -v bound="$bound" 'BEGIN { print (ms <= bound) ? "within" : "BEYOND" }')
    printf '  %-12s %8s  %-6s  %s of %s\n' "$name" "${longest[$name]}" "$verdict" "${heardStarts[$name]}" "$notes"
    [ "$verdict" = within ] || failed=1
    [ "${heardStarts[$name]}" = "$notes" ] || lost=1
done
[ "$failed" = 0 ] || echo "a script held the audio thread beyond the bound"
[ "$lost" = 0 ] || echo "a script's notes did not all come out"
[ "$failed" = 0 ] && [ "$lost" = 0 ] || exit 1
echo "every script's notes came out, and no script held a cycle beyond twice the plain script's plus 10 ms"
