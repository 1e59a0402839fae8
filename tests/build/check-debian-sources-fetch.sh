#!/usr/bin/env bash
# scripts/debian-sources.sh unpacks Debian's source of an installed library (libexpat1) from
# Debian's archive with each of two layouts of apt's sources that name no key: the installer's
# one-line sources.list, and deb822 stanzas (tests/build/apt-layouts). It reaches the archive over
# the network, as the fuzz build's configuration does.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failed=0
for name in one-line deb822-no-key; do
    printf 'Dir::Etc "%s";\n' "$root/tests/build/apt-layouts/$name/etc" >"$work/apt.conf"
    if APT_CONFIG="$work/apt.conf" "$root/scripts/debian-sources.sh" "$work/$name" libexpat1 &&
        [ -f "$(cat "$work/$name/libexpat1.path")/expat/lib/xmlparse.c" ]; then
        echo "check-debian-sources-fetch: $name: unpacked"
    else
        echo "check-debian-sources-fetch: $name: expat's source was not unpacked"
        failed=1
    fi
done
exit "$failed"
