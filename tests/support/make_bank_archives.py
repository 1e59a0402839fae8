#!/usr/bin/env python3
"""Writes the sample-bank archives the download tests serve from the loopback server.

usage: make_bank_archives.py OUTPUT_FOLDER

A sound bank ("Strings.zip": an SFZ file and the WAV it names), a second version of it, an
archive without entries, and hostile archives that must never write outside the installer's
staging folder or harm an installed bank: an entry climbing with "..", an absolute path, a
symbolic link, a climb written with backslashes, 10 001 entries, a ratio bomb, and a sound bank
whose last entry climbs out.
"""

import io
import os
import stat
import struct
import sys
import zipfile


def wav_bytes(frames=64):
    data = b"".join(struct.pack("<h", (i * 997) % 4096 - 2048) for i in range(frames))
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16)
    return header + b"data" + struct.pack("<I", len(data)) + data


SFZ_TEXT = "<region> sample=tone.wav lokey=0 hikey=127 pitch_keycenter=60\n"


def write(folder, name, entries, compression=zipfile.ZIP_DEFLATED):
    """entries: (name, bytes, unix mode or None) in order."""
    path = os.path.join(folder, name)
    temporary = path + ".part"
    with zipfile.ZipFile(temporary, "w", compression) as archive:
        for entry_name, data, mode in entries:
            info = zipfile.ZipInfo(entry_name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = compression
            if mode is not None:
                info.external_attr = mode << 16
                info.create_system = 3
            archive.writestr(info, data)
    os.replace(temporary, path)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    bank = [("Strings.sfz", SFZ_TEXT.encode(), None), ("tone.wav", wav_bytes(), None)]

    write(folder, "Strings.zip", bank)
    write(folder, "Strings-v2.zip", bank + [("version-2.txt", b"second version\n", None)])
    write(folder, "empty.zip", [])
    write(folder, "dotdot.zip", [("../x", b"escaped\n", None)])
    write(folder, "absolute.zip", [("/tmp/pelvanore-escaped-x", b"escaped\n", None)])
    write(folder, "symlink.zip", [("link", b"../..", stat.S_IFLNK | 0o777), ("link/x", b"escaped\n", None)])
    write(folder, "backslash.zip", [("a\\..\\..\\x", b"escaped\n", None)])
    # Empty entries are stored: deflating each would set up 10 001 compressors, seconds of work.
    write(folder, "many.zip", [("f%05d" % i, b"", None) for i in range(10001)], zipfile.ZIP_STORED)
    write(folder, "bomb.zip", [("zeros", bytes(20 * 1024 * 1024), None)])
    write(folder, "late-escape.zip", bank + [("../x", b"escaped\n", None)])


if __name__ == "__main__":
    main()
