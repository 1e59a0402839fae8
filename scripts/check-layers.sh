#!/usr/bin/env bash
# Checks every project include of src/ against the layer table src/Layers.txt: a file may include
# files of its own folder and of the folders its folder's line names. Prints each include that
# breaks the table and fails when there is one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
table="$root/src/Layers.txt"

declare -A allowed
while IFS= read -r line; do
    line="${line%%#*}"
    [[ "$line" =~ ^[[:space:]]*$ ]] && continue
    folder="${line%%:*}"
    allowed["$folder"]=" ${line#*:} "
done < "$table"

# The layer of a path below src/: its first folder, or its first two for ui/.
layer_of() {
    local path="$1" first rest
    first="${path%%/*}"
    rest="${path#*/}"
    if [[ "$first" == ui && "$rest" == */* ]]; then
        echo "ui/${rest%%/*}"
    else
        echo "$first"
    fi
}

failures=0
cd "$root/src"
while IFS= read -r -d '' file; do
    layer="$(layer_of "$file")"
    if [[ -z "${allowed[$layer]+set}" ]]; then
        echo "$file: folder '$layer' has no line in src/Layers.txt"
        failures=$((failures + 1))
        continue
    fi
    while IFS= read -r included; do
        [[ -e "$included" ]] || continue   # not one of ours (a system or JUCE header)
        target="$(layer_of "$included")"
        [[ "$target" == "$layer" ]] && continue
        if [[ "${allowed[$layer]}" != *" $target "* ]]; then
            echo "$file includes $included: $layer may not include $target"
            failures=$((failures + 1))
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . \( -name '*.h' -o -name '*.cpp' \) -print0 | sed -z 's#^\./##')

if [[ $failures -gt 0 ]]; then
    echo "check-layers: $failures include(s) break src/Layers.txt"
    exit 1
fi
echo "check-layers: every include keeps src/Layers.txt"
