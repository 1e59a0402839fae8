#!/usr/bin/env python3
"""Writes the sample-bank archives the download tests serve from the loopback server.

usage: make_bank_archives.py OUTPUT_FOLDER

A sound bank ("Strings.zip": an SFZ file and the WAV it names), a second version of it, the
bank as Info-ZIP's `zip -fz` writes it (zip64 records throughout), an archive without entries,
and hostile archives that must never write outside the installer's staging folder or harm an
installed bank: an entry climbing with "..", an absolute path, a symbolic link, a climb written
with backslashes, 10 001 entries, 65 536 entries whose end record's count wrapped to 0, a ratio
bomb, a sound bank whose last entry climbs out, names with a line feed, 40 folders deep or not
UTF-8, a file and then a folder of one name, an entry packed with bzip2, an entry marked
encrypted; and damaged banks: an entry that unpacks to far more than the 1 000 bytes it
declares, one that declares more than it holds, one whose CRC-32 is wrong, one whose stored bytes
changed, an archive cut short, an end record that counts fewer entries than the directory holds
or none, and two archives one after the other.
"""

import io
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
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


def patch_bytes(folder, name, change):
    """Rewrites the archive's bytes with change(bytearray)."""
    path = os.path.join(folder, name)
    data = bytearray(open(path, "rb").read())
    change(data)
    open(path, "wb").write(bytes(data))


def set_declared_count(data, count):
    """The entry counts of the end record (this disk's and the whole archive's)."""
    end = data.rfind(b"PK\x05\x06")
    struct.pack_into("<HH", data, end + 8, count, count)


def drop_zip64_end(data):
    """Removes the zip64 end record and its locator and keeps the count of the classic end record
    in its 16 bits, as a writer without zip64 leaves an archive of more than 65 535 entries."""
    start = data.rfind(b"PK\x06\x06")
    end = data.rfind(b"PK\x05\x06")
    count = struct.unpack_from("<Q", data, start + 32)[0]
    record = data[end:]
    set_declared_count(record, count & 0xFFFF)
    data[start:] = record


def flip_stored_byte(data):
    """One bit of the stored WAV data, so that the bytes no longer match their CRC-32."""
    data[data.find(b"RIFF") + 60] ^= 1


def mark_encrypted(entry):
    """Sets the "encrypted" bit of the entry's flags in its local header and its directory record."""
    encoded = entry.encode()

    def change(data):
        for signature, flags_at, name_length_at, name_at in ((b"PK\x03\x04", 6, 26, 30), (b"PK\x01\x02", 8, 28, 46)):
            at = data.find(signature)
            while at >= 0:
                length = struct.unpack_from("<H", data, at + name_length_at)[0]
                if bytes(data[at + name_at:at + name_at + length]) == encoded:
                    data[at + flags_at] |= 1
                at = data.find(signature, at + 4)

    return change


def write_with_zip_tool(folder, name, entries):
    """The entries zipped by Info-ZIP's zip with zip64 records forced (-fz), as a bank made on a
    large disk is."""
    with tempfile.TemporaryDirectory() as source:
        for entry_name, data, _ in entries:
            path = os.path.join(source, entry_name)
            open(path, "wb").write(data)
            os.utime(path, (1704067200, 1704067200))
        path = os.path.abspath(os.path.join(folder, name))
        if os.path.exists(path):
            os.remove(path)
        subprocess.run([shutil.which("zip") or "zip", "-q", "-X", "-fz", path] + [e[0] for e in entries],
                       cwd=source, check=True)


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
    # A file name of 256 bytes, one more than a file system's names take, and one of 255 bytes.
    write(folder, "long-name.zip", bank + [("a" * 252 + ".wav", b"x\n", None)])
    write(folder, "longest-name.zip", bank + [("a" * 251 + ".wav", b"x\n", None)])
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
    write(folder, "damaged-data.zip", bank, zipfile.ZIP_STORED)
    patch_bytes(folder, "damaged-data.zip", flip_stored_byte)
    write(folder, "count-short.zip", bank + [("extra.txt", b"third file\n", None)])
    patch_bytes(folder, "count-short.zip", lambda data: set_declared_count(data, 2))
    write(folder, "count-zero.zip", bank)
    patch_bytes(folder, "count-zero.zip", lambda data: set_declared_count(data, 0))
    second = open(os.path.join(folder, "bomb.zip"), "rb").read()
    with open(os.path.join(folder, "concatenated.zip"), "wb") as both:
        both.write(whole + second)
    write(folder, "file-then-folder.zip", bank + [("a", b"file\n", None), ("a/b", b"file in a folder\n", None)])
    write(folder, "bzip2.zip", bank, zipfile.ZIP_BZIP2)
    write(folder, "encrypted.zip", bank)
    patch_bytes(folder, "encrypted.zip", mark_encrypted("tone.wav"))
    write(folder, "many-65536.zip", [("f%05d" % i, b"", None) for i in range(65536)], zipfile.ZIP_STORED)
    patch_bytes(folder, "many-65536.zip", drop_zip64_end)

    write_with_zip_tool(folder, "zip64.zip", bank)


if __name__ == "__main__":
    main()
