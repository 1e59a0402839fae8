#!/usr/bin/env bash
# Checks every project include of src/ against the layer table src/Layers.txt, in one pass over
# the sources:
#  - a file may include files of its own layer and of the layers its layer's line names (a layer
#    is a first folder of src/, or a folder of ui/ with everything below it);
#  - within a layer, the folders include each other without a cycle: a sub-folder that includes
#    its parent folder while the parent includes it (or any longer ring) is reported with the
#    includes that close the ring.
# Prints each include that breaks a rule and fails when there is one.
#
#   scripts/check-layers.sh [SOURCE_ROOT]   (default: the repository's src/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
src="${1:-$root/src}"
table="$src/Layers.txt"

if [[ ! -f "$table" ]]; then
    echo "check-layers: $table is missing" >&2
    exit 1
fi

cd "$src"
{
    # Section 1: the table. Section 2: every source file. Section 3: every include, as FILE<TAB>INCLUDED.
    sed -e 's/#.*//' "$table"
    echo "@files"
    find . \( -name '*.h' -o -name '*.cpp' \) -print | sed 's#^\./##'
    echo "@includes"
    find . \( -name '*.h' -o -name '*.cpp' \) -print0 | sed -z 's#^\./##' |
        xargs -0 -r grep -H '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
        sed -n 's/^\([^:]*\):[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1\t\2/p'
} | awk -F'\t' '
    function layer_of(path,    parts, n) {
        n = split(path, parts, "/")
        if (parts[1] == "ui" && n > 2) return "ui/" parts[2]
        return parts[1]
    }
    function folder_of(path) {
        if (path !~ /\//) return "."
        sub(/\/[^\/]*$/, "", path)
        return path
    }
    # Depth-first search for a ring of folder includes; colour 1 = on the path, 2 = done.
    function visit(node,    i, next_node) {
        colour[node] = 1
        stack[++depth] = node
        for (i = 1; i <= edge_count[node]; ++i) {
            next_node = edges[node, i]
            if (colour[next_node] == 1) report_ring(next_node)
            else if (colour[next_node] == 0) visit(next_node)
        }
        --depth
        colour[node] = 2
    }
    function report_ring(start,    i, from, to, ring) {
        for (i = depth; i > 0 && stack[i] != start; --i) {}
        ring = ""
        for (; i <= depth; ++i) {
            from = stack[i]
            to = (i < depth) ? stack[i + 1] : start
            ring = ring "\n    " example[from, to] " (" from " -> " to ")"
        }
        print "folders include each other in a ring:" ring
        ++failures
    }
    BEGIN { section = "table" }
    $0 == "@files" { section = "files"; next }
    $0 == "@includes" { section = "includes"; next }
    section == "table" {
        if ($0 ~ /^[[:space:]]*$/) next
        folder = $0; sub(/:.*/, "", folder); gsub(/[[:space:]]/, "", folder)
        rest = $0; sub(/^[^:]*:/, "", rest)
        allowed[folder] = " " rest " "
        gsub(/[[:space:]]+/, " ", allowed[folder])
        next
    }
    section == "files" { exists[$0] = 1; next }
    section == "includes" {
        file = $1; included = $2
        if (!(included in exists)) next   # not one of ours (a system or JUCE header)
        layer = layer_of(file)
        if (!(layer in allowed)) {
            if (!(layer in unknown)) {
                print file ": folder \047" layer "\047 has no line in src/Layers.txt"
                unknown[layer] = 1
                ++failures
            }
            next
        }
        target = layer_of(included)
        if (target != layer && index(allowed[layer], " " target " ") == 0) {
            print file " includes " included ": " layer " may not include " target
            ++failures
        }
        from = folder_of(file); to = folder_of(included)
        if (target == layer && from != to && !((from, to) in example)) {
            example[from, to] = file " includes " included
            edges[from, ++edge_count[from]] = to
            nodes[from] = 1; nodes[to] = 1
        }
    }
    END {
        for (node in nodes) if (colour[node] == 0) visit(node)
        if (failures > 0) {
            print "check-layers: " failures " break(s) of src/Layers.txt"
            exit 1
        }
        print "check-layers: every include keeps src/Layers.txt"
    }
'
