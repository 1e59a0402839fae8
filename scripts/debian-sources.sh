#!/usr/bin/env bash
# Unpacks Debian's own source of installed libraries, with Debian's patches applied, so that a
# build can compile them as it compiles its own code (the fuzz build instruments the libraries the
# fuzz targets read through). Nothing of their code is kept in this repository.
#
#   scripts/debian-sources.sh DIR PACKAGE...
#   scripts/debian-sources.sh --entries
#
# PACKAGE is an installed binary package (libexpat1, libzip4). Its source package is unpacked in
# DIR at the version the installed package was built from or, when Debian no longer serves that
# one, at the newest version of the same upstream release it serves (the same code with later
# fixes); DIR/PACKAGE.path then names the unpacked folder. A folder unpacked before is kept.
#
# apt reads the source lists into DIR/apt with a configuration of its own, made from the system's
# entries in any of the layouts apt reads (one-line or deb822, with or without a key) with their
# source packages added, each trusted only when signed by Debian's archive key, so the system's own
# apt setup stays as it is (and needs no source entries). --entries prints those source entries.
set -euo pipefail

# Source entries for every archive the system's apt reads, as apt itself parses its sources (the
# one-line sources.list and *.list files, deb822 *.sources stanzas, with or without a key, disabled
# entries left out): one deb-src stanza per archive and suite, with its components. Each must be
# signed by Debian's archive key, whatever key the system's entry names, so only Debian's archive
# and its mirrors serve; an entry of another archive fails its signature check and is left out.
debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
source_entries() {
    local lists targets
    lists="$(mktemp -d)"
    mkdir -p "$lists/partial"
    # shellcheck disable=SC2016 # $(...) are apt's fields, not the shell's
    if ! targets="$(apt-get -o "Dir::State::Lists=$lists" indextargets --no-release-info \
        --format $'$(REPO_URI)\t$(RELEASE)\t$(COMPONENT)' 2>"$lists/errors")"; then
        cat "$lists/errors" >&2
        rm -rf "$lists"
        echo "debian-sources: apt could not read the system's sources (above)" >&2
        return 1
    fi
    rm -rf "$lists"
    awk -F '\t' -v keyring="$debian_keyring" '
        # A flat archive (no component) has no source index of its own; a CD has no network.
        $3 != "" && $3 !~ /^\$\(/ && $1 !~ /^cdrom:/ {
            entry = $1 "\t" $2
            if (!(entry in components)) { order[++n] = entry; components[entry] = "" }
            if (index(" " components[entry] " ", " " $3 " ") == 0)
                components[entry] = components[entry] (components[entry] == "" ? "" : " ") $3
        }
        END {
            for (i = 1; i <= n; ++i) {
                split(order[i], part, "\t")
                printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\nSigned-By: %s\n\n",
                    part[1], part[2], components[order[i]], keyring
            }
        }' <<<"$targets"
}

# What a system that serves none of them needs.
no_archive_advice() {
    local codename
    # shellcheck disable=SC1091 # the system's own file
    codename="$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-bookworm}")"
    echo "debian-sources: $1; add Debian's archive to apt's sources, for example the line" \
        "\"deb http://deb.debian.org/debian ${codename:-bookworm} main\" in /etc/apt/sources.list" >&2
}

if [[ "${1:-}" == --entries ]]; then
    source_entries
    exit
fi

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

make_source_lists() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    local out="$apt_dir/sources.list.d/debian-source.sources"
    source_entries >"$out" || exit 1
    if [[ ! -s "$out" ]]; then
        no_archive_advice "apt's sources name no archive"
        exit 1
    fi
}

updated=0
update_lists() {
    [[ $updated -eq 0 ]] || return 0
    make_source_lists
    # An entry of another archive fails (its signature is not Debian's) and is left out: what
    # counts is that one of Debian's served its source index.
    apt-get "${apt_options[@]}" update >"$apt_dir/update.log" 2>&1 || true
    if ! compgen -G "$apt_dir/lists/*_Sources*" >/dev/null; then
        cat "$apt_dir/update.log" >&2
        no_archive_advice "none of apt's archives served Debian's source lists signed by Debian's archive key"
        exit 1
    fi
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
            archives="$(awk '/^URIs:/ { uri = $2 } /^Suites:/ { printf "%s%s %s", sep, uri, $2; sep = ", " }' \
                "$apt_dir/sources.list.d/debian-source.sources")"
            no_archive_advice "none of apt's archives ($archives) serves the source of $source $upstream (installed: $version)"
            exit 1
        fi
    fi

    echo "$folder" >"$dir/$package.path"
    echo "debian-sources: $package from $(cat "$folder/.unpacked") in $folder"
done
