#!/usr/bin/env python3
"""Writes bass-line.mid: the short finger-bass line the bundled example is rendered from.

The notes (MIDI pitch, start and length in beats, velocity) are listed below; render-example.sh
turns the file into bass-line.flac with the FluidR3 GM soundfont.
"""
import struct
import sys

TEMPO_BPM = 100
TICKS_PER_BEAT = 480
PROGRAM_FINGER_BASS = 33  # General MIDI "Electric Bass (finger)", zero-based

# (pitch, start beat, length in beats, velocity)
NOTES = [
    (28, 0.0, 0.45, 100), (28, 0.5, 0.45, 90), (31, 1.0, 0.9, 100), (33, 2.0, 0.9, 105),
    (38, 3.0, 0.45, 95), (40, 3.5, 0.45, 100), (45, 4.0, 0.9, 110), (33, 5.0, 0.9, 100),
    (36, 6.0, 1.0, 95), (35, 7.0, 1.0, 95), (43, 8.0, 0.45, 100), (43, 8.5, 0.45, 90),
    (47, 9.0, 0.9, 100), (40, 10.0, 0.9, 105), (28, 11.0, 2.5, 110),
]


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track_bytes():
    events = []
    for pitch, start, length, velocity in NOTES:
        on = int(start * TICKS_PER_BEAT)
        off = int((start + length) * TICKS_PER_BEAT)
        events.append((on, 1, bytes([0x90, pitch, velocity])))
        events.append((off, 0, bytes([0x80, pitch, 0])))
    events.sort(key=lambda e: (e[0], e[1]))

    tempo = 60_000_000 // TEMPO_BPM
    data = variable_length(0) + b"\xff\x51\x03" + tempo.to_bytes(3, "big")
    data += variable_length(0) + bytes([0xC0, PROGRAM_FINGER_BASS])
    now = 0
    for tick, _, message in events:
        data += variable_length(tick - now) + message
        now = tick
    data += variable_length(TICKS_PER_BEAT) + b"\xff\x2f\x00"
    return data


def main(path):
    track = track_bytes()
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "bass-line.mid")
