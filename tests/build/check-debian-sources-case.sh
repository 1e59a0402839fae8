#!/usr/bin/env bash
# The tests of scripts/debian-sources.sh's reading of apt's sources, with no network: for each
# layout under tests/build/apt-layouts (an /etc/apt of its own, which apt reads through a
# configuration naming it), the source entries the script makes (--entries), and its exit status,
# must be the layout's expected.txt. The layouts are those a Debian 12 system may have: the
# installer's one-line sources.list with no key, one-line entries with options in sources.list.d,
# deb822 stanzas with and without a key (a disabled one, a flat archive), none at all, and one apt
# itself refuses.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
layouts="$root/tests/build/apt-layouts"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failed=0
for layout in "$layouts"/*/; do
    name="$(basename "$layout")"
    printf 'Dir::Etc "%s";\n' "${layout}etc" >"$work/apt.conf"
    {
        APT_CONFIG="$work/apt.conf" "$root/scripts/debian-sources.sh" --entries 2>"$work/errors"
        echo "exit: $?"
    } >"$work/$name.txt"
    if ! diff -u "${layout}expected.txt" "$work/$name.txt"; then
        echo "check-debian-sources-case: $name: the entries differ from the expected ones (above); the script said:"
        cat "$work/errors"
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "check-debian-sources-case: every layout gives its expected entries"
exit "$failed"
