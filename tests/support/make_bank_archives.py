#!/usr/bin/env python3
"""Writes the sample-bank archives the download tests serve from the loopback server.

usage: make_bank_archives.py OUTPUT_FOLDER

A sound bank ("Strings.zip": an SFZ file and the WAV it names), a second version of it, an
archive without entries, and hostile archives that must never write outside the installer's
staging folder or harm an installed bank: an entry climbing with "..", an absolute path, a
symbolic link, a climb written with backslashes, 10 001 entries, a ratio bomb, a sound bank
whose last entry climbs out, names with a line feed, 40 folders deep or not UTF-8; and damaged
banks: an entry that unpacks to far more than the 1 000 bytes it declares, one that declares more
than it holds, one whose CRC-32 is wrong, and an archive cut short.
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


def patch_entry(folder, name, entry, size=None, crc=None, raw_name=None):
    """Rewrites an entry's declared size, CRC-32 or name bytes (of the same length) in both its
    local header and the central directory, as a damaged or hostile archive would have them."""
    path = os.path.join(folder, name)
    data = bytearray(open(path, "rb").read())
    encoded = entry.encode()

    def rewrite(signature, crc_at, size_at, name_length_at, name_at):
        start = 0
        while True:
            at = data.find(signature, start)
            if at < 0:
                return
            length = struct.unpack_from("<H", data, at + name_length_at)[0]
            if bytes(data[at + name_at:at + name_at + length]) == encoded:
                if crc is not None:
                    struct.pack_into("<I", data, at + crc_at, crc)
                if size is not None:
                    struct.pack_into("<I", data, at + size_at, size)
                if raw_name is not None:
                    data[at + name_at:at + name_at + length] = raw_name
            start = at + 4

    rewrite(b"PK\x03\x04", 14, 22, 26, 30)
    rewrite(b"PK\x01\x02", 16, 24, 28, 46)
    open(path, "wb").write(bytes(data))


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
    write(folder, "newline.zip", bank + [("a\nb", b"x\n", None)])
    write(folder, "deep.zip", [("d/" * 40 + "x", b"x\n", None)])
    write(folder, "not-utf8.zip", bank + [("n-x.wav", b"x\n", None)])
    patch_entry(folder, "not-utf8.zip", "n-x.wav", raw_name=b"n\xffx.wav")

    # Damaged banks. 32 MB of zeros deflate to 32 KB; the entry says it unpacks to 1 000 bytes.
    write(folder, "damaged-size.zip", bank + [("big.wav", bytes(32 * 1024 * 1024), None)])
    patch_entry(folder, "damaged-size.zip", "big.wav", size=1000)
    write(folder, "damaged-short.zip", bank)
    patch_entry(folder, "damaged-short.zip", "tone.wav", size=len(wav_bytes()) + 100)
    write(folder, "damaged-crc.zip", bank)
    patch_entry(folder, "damaged-crc.zip", "tone.wav", crc=0x12345678)
    whole = open(os.path.join(folder, "Strings.zip"), "rb").read()
    with open(os.path.join(folder, "cut-short.zip"), "wb") as cut:
        cut.write(whole[: len(whole) // 2])


if __name__ == "__main__":
    main()
