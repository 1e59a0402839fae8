#!/usr/bin/env bash
# Unpacks Debian's own source of installed libraries, with Debian's patches applied, so that a
# build can compile them as it compiles its own code (the fuzz build instruments the libraries the
# fuzz targets read through). Nothing of their code is kept in this repository.
#
#   scripts/debian-sources.sh DIR PACKAGE...
#
# PACKAGE is an installed binary package (libexpat1, libzip4). Its source package is unpacked in
# DIR at the version the installed package was built from or, when Debian no longer serves that
# one, at the newest version of the same upstream release it serves (the same code with later
# fixes); DIR/PACKAGE.path then names the unpacked folder. A folder unpacked before is kept.
#
# apt reads the source lists into DIR/apt with a configuration of its own, made from the system's
# entries for Debian's archive with their source packages added, so the system's own apt setup
# stays as it is (and needs no source entries).
set -euo pipefail

if [[ $# -lt 2 ]]; then
    sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
fi

dir="$(mkdir -p "$1" && cd "$1" && pwd)"
shift
apt_dir="$dir/apt"
apt_options=(
    -o "Dir::Etc::SourceList=/dev/null"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root"
    -q
)

# The system's entries signed by Debian's archive key, as source entries.
make_source_lists() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    local out="$apt_dir/sources.list.d/debian-source.sources"
    : >"$out"
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f "$file" ]] || continue
        # deb822 stanzas, separated by blank lines.
        awk -v RS= -v ORS='\n\n' '/debian-archive-keyring/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
            "$file" >>"$out"
    done
    if [[ ! -s "$out" ]]; then
        echo "debian-sources: the system's apt sources name no entry signed by Debian's archive key" >&2
        exit 1
    fi
}

updated=0
update_lists() {
    [[ $updated -eq 0 ]] || return 0
    make_source_lists
    apt-get "${apt_options[@]}" update >"$apt_dir/update.log" 2>&1 || {
        cat "$apt_dir/update.log" >&2
        echo "debian-sources: apt could not read Debian's source lists" >&2
        exit 1
    }
    updated=1
}

for package in "$@"; do
    read -r source version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$package" 2>/dev/null) || {
        echo "debian-sources: $package is not installed" >&2
        exit 1
    }
    upstream="${version#*:}"
    upstream="${upstream%-*}"
    folder="$dir/$source-$upstream"

    if [[ ! -f "$folder/.unpacked" ]]; then
        update_lists
        rm -rf "$folder"
        # The installed version first, then the others of the same upstream release, newest first.
        mapfile -t versions < <(
            echo "$version"
            apt-cache "${apt_options[@]}" showsrc "$source" 2>/dev/null | sed -n 's/^Version: //p' |
                grep -F -- "$upstream-" | sort -r -V | grep -vxF -- "$version" || true
        )
        fetched=0
        for candidate in "${versions[@]}"; do
            work="$(mktemp -d "$dir/fetch.XXXXXX")"
            if (cd "$work" && apt-get "${apt_options[@]}" source "$source=$candidate") >"$work.log" 2>&1; then
                unpacked="$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)"
                mv "$unpacked" "$folder"
                echo "$source $candidate" >"$folder/.unpacked"
                fetched=1
            fi
            rm -rf "$work" "$work.log"
            [[ $fetched -eq 0 ]] || break
        done
        if [[ $fetched -eq 0 ]]; then
            echo "debian-sources: Debian serves no source of $source $upstream (installed: $version)" >&2
            exit 1
        fi
    fi

    echo "$folder" >"$dir/$package.path"
    echo "debian-sources: $package from $(cat "$folder/.unpacked") in $folder"
done
