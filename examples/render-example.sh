#!/usr/bin/env bash
# Renders the bundled example bass-line.flac from bass-line.mid with Debian's FluidR3 GM
# soundfont (packages fluidsynth, fluid-soundfont-gm, sox). Run once; the result is committed.
set -euo pipefail
cd "$(dirname "$0")"
python3 make-bass-line.py bass-line.mid
fluidsynth -ni -q -F bass-line-stereo.wav -r 44100 -g 0.6 -R 0 -C 0 \
    /usr/share/sounds/sf2/FluidR3_GM.sf2 bass-line.mid
sox bass-line-stereo.wav -c 1 -b 16 bass-line.flac remix 1,2 gain -n -6 trim 0 9.6
rm bass-line-stereo.wav
