#!/usr/bin/env python3
"""Writes the seed corpora of the host-state, patch-document, settings-file and recording-input
fuzz targets, and the sample-bank seeds of the tabfx target, into fuzz/corpus/<name>/ (the files are committed; run this again after changing it).

Each seed is a small, valid or nearly valid input of its kind, so that the fuzzer starts from the
shapes the readers really meet: state blobs and patch documents as the plug-in writes them, a
settings file in JUCE's XML and binary forms, and WAV and FLAC recordings in the sample formats,
channel counts and header variants (streamed lengths, a file cut short) that the renderer reads.
Regression seeds of mended findings are kept beside them under names of their own ("finding-...")
and are not touched here.
"""
import math
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

STATE_MAGIC = 0x21324356  # "VC2!"

PATCH = (
    '<patch><noise-gate value="0.4"/><legato value="40"/><master-mix value="0.25"/>'
    '<velocity-curve value="-1"/><pitch-bend-range value="5"/><description value="warm &amp; round"/>'
    '<midilearn><amp-gain-cc value="21"/><master-mix-cc value="7"/></midilearn>'
    '<midimachine1 value="Transposer"/><midimachine1-state value="AAAAAA=="/></patch>'
)


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def state_blob(text, length=None):
    body = text.encode("utf-8")
    return struct.pack("<II", STATE_MAGIC, len(body) if length is None else length) + body + b"\0"


def host_state():
    # First byte even: the rest is the patch text; odd: the rest is the blob itself.
    write("host-state", "text-empty-patch", b"\0<patch/>")
    write("host-state", "text-patch", b"\0" + PATCH.encode())
    write("host-state", "text-comments-cdata-entities",
          b"\0<?xml version=\"1.0\"?><!-- saved --><patch><description value=\"&#x41;&lt;&#66;\"/>"
          b"<![CDATA[x]]><legato value='300'/></patch>")
    write("host-state", "text-not-a-patch", b"\0<preset><legato value=\"40\"/></preset>")
    write("host-state", "blob-as-saved", b"\1" + state_blob(PATCH))
    write("host-state", "blob-length-beyond", b"\1" + state_blob("<patch><legato value=\"40\"/></patch>", 1000))
    write("host-state", "blob-other-magic", b"\1" + struct.pack("<II", 0x21324357, 8) + b"<patch/>")


def patch_document():
    write("patch-document", "patch", '<?xml version="1.0" encoding="UTF-8"?>\n' + PATCH + "\n")
    write("patch-document", "empty-patch", "<patch/>")
    write("patch-document", "not-a-patch", "<preset/>")
    write("patch-document", "utf16", b"\xff\xfe" + ("<patch><legato value=\"12\"/></patch>").encode("utf-16-le"))
    write("patch-document", "nested-learn",
          "<patch><midilearn><legato-cc value=\"64\"/><legato-cc value=\"65\"/></midilearn>"
          "<legato value=\"1e9\"/><master-gain value=\"nan\"/><polyphony value=\"-3\"/></patch>")


def settings_file():
    xml = (
        '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
        '  <VALUE name="eula-plugin" val="1.2.1"/>\n  <VALUE name="inputgain" val="0.75"/>\n'
        '  <VALUE name="midiinputchannel" val="3"/>\n  <VALUE name="patch" val="Rhodes"/>\n'
        '  <VALUE name="patchesFolder" val="/tmp"/>\n  <VALUE name="record" val="0"/>\n'
        '  <VALUE name="pluginlist">\n    <KNOWNPLUGINS><PLUGIN name="x" format="VST3"/></KNOWNPLUGINS>\n'
        '  </VALUE>\n</PROPERTIES>\n'
    )
    write("settings-file", "xml", xml)
    write("settings-file", "empty", b"")
    write("settings-file", "wrong-root", '<?xml version="1.0"?><SETTINGS><VALUE name="a" val="b"/></SETTINGS>')

    def binary(pairs):
        out = struct.pack("<i", len(pairs))
        for key, value in pairs:
            out += key.encode() + b"\0" + value.encode() + b"\0"
        return out

    pairs = [("patch", "Rhodes"), ("inputgain", "1.5"), ("midioutput", "<a><b/></a>")]
    write("settings-file", "binary", b"PROP" + binary(pairs))
    write("settings-file", "binary-compressed", b"CPRP" + zlib.compress(binary(pairs), 9))

    # Files that are not read exactly (set aside whole) and values longer than their keys may hold
    # (dropped one by one).
    write("settings-file", "binary-cut-short", b"PROP" + binary(pairs)[:-3])
    write("settings-file", "binary-compressed-cut-short", b"CPRP" + zlib.compress(binary(pairs), 9)[:-6])
    write("settings-file", "binary-compressed-no-zlib", b"CPRP" + b"these bytes were never compressed")
    write("settings-file", "latin1", xml.replace('"UTF-8"', '"ISO-8859-1"').replace("Rhodes", "Caf\xe9").encode("latin-1"))
    write("settings-file", "utf16", b"\xff\xfe" + xml.replace('"UTF-8"', '"UTF-16"').encode("utf-16-le"))
    write("settings-file", "long-values",
          '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
          '  <VALUE name="patch" val="%s"/>\n  <VALUE name="midioutput" val="%s"/>\n'
          '  <VALUE name="sfzs" val="/%s"/>\n</PROPERTIES>\n' % ("N" * 300, "Synth " * 200, "f" * 4100))


def wav(channels, rate, bits, frames, fmt=1, data_size=None, riff_size=None, extensible=False, float_data=False):
    samples = []
    for i in range(frames):
        for c in range(channels):
            samples.append(0.5 * math.sin(2 * math.pi * 110 * (c + 1) * i / rate))
    if float_data:
        data = b"".join(struct.pack("<f", s) for s in samples)
        fmt = 3
    elif bits == 8:
        data = bytes(int(128 + 127 * s) for s in samples)
    elif bits == 16:
        data = b"".join(struct.pack("<h", int(32767 * s)) for s in samples)
    elif bits == 24:
        data = b"".join(struct.pack("<i", int(8388607 * s))[:3] for s in samples)
    else:
        data = b"".join(struct.pack("<i", int(2147483647 * s)) for s in samples)
    block = channels * bits // 8
    if extensible:
        fmt_chunk = struct.pack("<HHIIHHHHIH14s", 0xFFFE, channels, rate, rate * block, block, bits, 22, bits,
                                (1 << channels) - 1, 1 if not float_data else 3,
                                b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71")
    else:
        fmt_chunk = struct.pack("<HHIIHH", fmt, channels, rate, rate * block, block, bits)
    size = len(data) if data_size is None else data_size
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt_chunk)) + fmt_chunk + b"data" + struct.pack("<I", size) + data
    riff = len(body) if riff_size is None else riff_size
    return b"RIFF" + struct.pack("<I", riff) + body


# A FLAC stream of verbatim subframes (no compression): enough for a reader's every path.
def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


class Bits:
    def __init__(self):
        self.value, self.count = 0, 0

    def put(self, value, width):
        self.value = (self.value << width) | (value & ((1 << width) - 1))
        self.count += width

    def bytes(self):
        pad = (-self.count) % 8
        return (self.value << pad).to_bytes((self.count + pad) // 8, "big")


def flac(channels, rate, bits, frames, block=64, total=None, drop_last_frame=False):
    info = Bits()
    info.put(block, 16)
    info.put(block, 16)
    info.put(0, 24)
    info.put(0, 24)
    info.put(rate, 20)
    info.put(channels - 1, 3)
    info.put(bits - 1, 5)
    info.put(frames if total is None else total, 36)
    info.put(0, 128)  # MD5 unknown
    stream = b"fLaC" + bytes([0x80]) + (34).to_bytes(3, "big") + info.bytes()
    bits_code = {8: 1, 12: 2, 16: 4, 20: 5, 24: 6}[bits]
    number = 0
    for start in range(0, frames, block):
        count = min(block, frames - start)
        head = Bits()
        head.put(0x3FFE, 14)
        head.put(0, 1)
        head.put(0, 1)  # fixed block size
        head.put(7, 4)  # block size: 16 bits at the end of the header, minus 1
        head.put(0, 4)  # sample rate from STREAMINFO
        head.put(channels - 1, 4)
        head.put(bits_code, 3)
        head.put(0, 1)
        header = head.bytes() + bytes([number]) + (count - 1).to_bytes(2, "big")
        header += bytes([crc8(header)])
        body = Bits()
        for c in range(channels):
            body.put(0, 1)
            body.put(1, 6)  # verbatim
            body.put(0, 1)
            for i in range(start, start + count):
                body.put(int((2 ** (bits - 1) - 1) * 0.5 * math.sin(2 * math.pi * 110 * (c + 1) * i / rate)), bits)
        frame = header + body.bytes()
        frame += crc16(frame).to_bytes(2, "big")
        stream += frame
        number += 1
    if drop_last_frame:
        stream = stream[: len(stream) - len(frame)]
    return stream


def recording_input():
    # First byte: bits 0-1 the host's rate (the file's own, 44.1, 48, 96 kHz), bit 2 ".flac".
    seeds = {
        "wav-16bit-mono": b"\0" + wav(1, 44100, 16, 64),
        "wav-24bit-stereo-at-48k": b"\2" + wav(2, 44100, 24, 48),
        "wav-float-stereo": b"\0" + wav(2, 48000, 32, 40, float_data=True),
        "wav-8bit-mono-at-96k": b"\3" + wav(1, 22050, 8, 64),
        "wav-32bit-four-channels": b"\1" + wav(4, 48000, 32, 16),
        "wav-extensible": b"\0" + wav(2, 44100, 16, 32, extensible=True),
        "wav-streamed-length": b"\0" + wav(1, 44100, 16, 64, data_size=0xFFFFFFFF, riff_size=0xFFFFFFFF),
        "wav-arecord-length": b"\0" + wav(2, 48000, 16, 32, data_size=0x7FFFF000, riff_size=0x7FFFF024),
        "wav-cut-short": b"\0" + wav(1, 44100, 16, 64, data_size=2000),
        "wav-header-only": b"\0" + wav(1, 44100, 16, 0, data_size=8000),
        "flac-16bit-mono": b"\4" + flac(1, 44100, 16, 200),
        "flac-24bit-stereo-at-48k": b"\6" + flac(2, 44100, 24, 150),
        "flac-unknown-length": b"\4" + flac(1, 48000, 16, 100, total=0),
        "flac-cut-short": b"\4" + flac(1, 44100, 16, 200, drop_last_frame=True),
    }
    for name, data in seeds.items():
        write("recording-input", name, data)


def tabfx():
    # Sample banks of .tabfx files: a valid one whose audio is the Ogg Vorbis stream of the
    # sampled-sound target's seed (300 samples), one whose stream is damaged, and counts and
    # lengths a damaged file may claim. The song-section seeds beside them are kept as they are.
    with open(os.path.join(ROOT, "sampled-sound", "mono-ogg"), "rb") as f:
        sound_seed = f.read()
    ogg = sound_seed[sound_seed.find(b"OggS"):]

    def i32(value):
        return struct.pack("<i", value)

    def bank(sounds, grooves, audio, sound_count=None, groove_count=None):
        data = b"\x1f\x00" + struct.pack("<f", 0.8)
        data += i32(len(sounds) if sound_count is None else sound_count)
        data += i32(len(grooves) if groove_count is None else groove_count)
        data += b"".join(sounds) + b"".join(grooves)
        return data + b"\x20" + i32(len(audio)) + audio + b"\x01"

    song = b"\x0c\x03Bass\x00\x24\x00\x04\x1c\x21\x26\x2b\x01\x01"
    keyed = i32(120) + b"\x2c\x28\x1c\x34" + b"\x21" + i32(20) + i32(100) + b"\x13\x01\x22\xfb\x01"
    older = i32(100) + b"\x15\x32\x15\x28\x15\x3c\x17\x40\x17\x7f\x13\x01\x01"
    groove = i32(80) + b"\x08" + i32(0) + b"\x08" + i32(40) + b"\x08" + i32(40) + b"\x01"
    beyond = i32(100) + b"\x21" + i32(50) + i32(5000) + b"\x01"
    damaged = bytearray(ogg)
    for at in range(200, len(damaged), 97):
        damaged[at] ^= 0x5A

    seeds = {
        "bank-with-ogg-audio": song + bank([keyed, older], [groove], ogg),
        "bank-damaged-ogg-loop-beyond": song + bank([beyond], [], bytes(damaged)),
        "bank-sound-longer-than-audio": song + bank([i32(0x7FFFFFFF) + b"\x01"], [], ogg),
        "bank-sound-length-minus-one": song + bank([i32(-1) + b"\x01"], [], ogg),
        "bank-sound-count-2^31-1": song + bank([keyed], [], ogg, sound_count=0x7FFFFFFF),
        "bank-groove-count-minus-one": song + bank([], [groove], ogg, groove_count=-1),
        "events-count-2^31-1": b"\x0c\x01\x10\x00" + i32(0x7FFFFFFF) + b"\x08" + i32(5) + b"\x01\x01",
        "events-count-minus-one": b"\x0c\x01\x10\x00" + i32(-1) + b"\x01",
        "block-length-minus-one": b"\x0c\x01\x01\x31\x00" + i32(-1) + b"RIFF",
        "block-length-2^31-1": b"\x0c\x01\x01\x30\x00" + i32(3) + i32(0x7FFFFFFF) + b"abc",
        "version-3": b"\x2b" + i32(3) + b"\x01",
    }
    for name, data in seeds.items():
        write("tabfx", name, data)


if __name__ == "__main__":
    if len(sys.argv) > 1:
        ROOT = sys.argv[1]
    host_state()
    patch_document()
    settings_file()
    recording_input()
    tabfx()
