#!/usr/bin/env bash
# Checks that each of the program's binaries exports only what its host must find, so that no
# library loaded into the same process (a hosted plug-in, another copy of the program's own) can
# reach the program's code or data by a shared name, and that each keeps its full symbol table,
# from which the crash log's backtrace names the program's functions.
#
#     check_binary_exports.sh BINARY:ENTRY,ENTRY... ...
#
# Each binary is given with the names it must export (none for the Standalone). Besides those, its
# dynamic symbol table may define only what the linker defines itself (__bss_start, _edata, _end)
# and instances of the C++ library's own templates, which the C++ library exports as well.
set -euo pipefail
for given in "$@"; do
    binary="${given%%:*}"
    entries="${given#*:}"
    [ -f "$binary" ] || { echo "no binary at $binary"; exit 1; }
    exported="$(nm -D --defined-only "$binary" | awk '{ print $NF }' | sort)"
    wanted="$(tr ',' '\n' <<<"$entries" | sed '/^$/d' | sort)"
    for entry in $wanted; do
        grep -qx "$entry" <<<"$exported" || { echo "$binary does not export its entry point $entry"; exit 1; }
    done
    others="$(grep -vxF -f <(printf '%s\n' $wanted __bss_start _edata _end) <<<"$exported" | grep -Ev '^_ZN?K?St' || true)"
    if [ -n "$others" ]; then
        echo "$binary exports $(wc -l <<<"$others") names beyond its entry points, e.g.:"
        head -n 10 <<<"$others"
        exit 1
    fi
    # grep reads the whole list (it would otherwise end nm early, failing the pipe).
    nm --defined-only "$binary" 2>/dev/null | grep -c ' _ZN17CorvellaInterface11handleCrashEPv$' >/dev/null ||
        { echo "$binary has no symbol table naming its functions: a crash backtrace would show no names"; exit 1; }
    echo "$binary exports $(wc -l <<<"$exported") names: [$(tr '\n' ' ' <<<"$wanted" | sed 's/ $//')], the linker's and" \
        "the C++ library's; it names its functions for the crash log"
done
