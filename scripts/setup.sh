#!/usr/bin/env bash
# Installs everything the build, the tools and the tests need on Debian 12. Run as root; safe to
# run again (it skips the package step when everything is already there).
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git binutils file clang-format python3
    juce-modules-source juce-tools
    liblua5.2-dev
    libasound2-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev libpng-dev libjpeg-dev
    libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libfftw3-dev libzita-convolver-dev libkissfft-dev
    libsodium-dev libssl-dev
    # Downloaded archives are read through libzip; Info-ZIP's zip writes the tests' zip64 bank.
    # The fuzz build compiles libzip and expat from Debian's source (scripts/debian-sources.sh,
    # which dpkg-dev's dpkg-source unpacks), and links bzip2 with libzip as Debian does.
    libzip-dev zip dpkg-dev libbz2-dev
    # The reader of XML that comes from outside (src/model/XmlReader.h).
    libexpat1-dev
    clang-14 lld-14 libfuzzer-14-dev
    lv2-dev sordi lilv-utils liblilv-dev libsndfile1-dev
    # Debian's Turtle reader as a program: the manifest check's tests read the same texts with it.
    serdi
    libjack-jackd2-dev
    # The end-to-end checks in a JACK host (tests/plugin/check_lv2_jalv_*.sh), one of them in
    # jalv.gtk3 under a window manager.
    jalv jackd2 python3-jack-client openbox
    x42-plugins swh-lv2 dragonfly-reverb-lv2
    # The peer benchmark's yardsticks (bench/effects/PeerBench.cpp), run as black boxes, and the
    # instruction counter of its script (bench/peer-instructions.sh).
    guitarix-lv2 calf-plugins mda-lv2 valgrind
    # Headless Ardour for the end-to-end check of a host without a display
    # (tests/plugin/check_lv2_ardour_headless.sh).
    ardour
    # The host benchmark (bench/host-idle.py): a JACK server, jalv and a JACK client for Python.
    jackd2 jalv python3-jack-client
    xvfb xauth x11-utils xdotool xclip
    xdg-user-dirs
    fonts-bebas-neue fonts-linuxlibertine fonts-comfortaa fonts-play
    # The face that draws what the program's own faces have no glyph for ("μ-Law").
    fonts-dejavu-core
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: every package is installed"
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
