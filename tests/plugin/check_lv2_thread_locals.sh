#!/usr/bin/env bash
# Checks that the LV2 bundle's library keeps no thread-local variables. A library a host loads with
# dlopen gets its thread-local block on each thread at the first use there, from the heap: on the
# host's audio thread that would be an allocation in the middle of a block.
set -euo pipefail
bundle="$1"
[ -d "$bundle" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
shopt -s nullglob
libraries=("$bundle"/*.so)
[ ${#libraries[@]} -gt 0 ] || { echo "no library in $bundle"; exit 1; }

for library in "${libraries[@]}"; do
    if readelf -lW "$library" | grep -q '^ *TLS '; then
        echo "$library has thread-local storage:"
        readelf -sW -C "$library" | awk '$4 == "TLS" { $1 = $2 = $3 = $4 = $5 = $6 = $7 = ""; sub (/^ +/, ""); print "  " $0 }'
        exit 1
    fi
done

echo "the LV2 library keeps no thread-local variables"
