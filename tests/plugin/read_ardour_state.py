#!/usr/bin/env python3
"""Reads the plug-in's state out of an Ardour session file, as Ardour saved it.

Usage: read_ardour_state.py <session file (.ardour)>
For each of the plug-in's processors, in the file's order, prints one line: its format ("vst3" or
"lv2"), the patch name its state carries (the patch element's "name", "-" when none) and the value
of its "velocity-tone" item ("-" when none). A VST3 processor keeps the state in its <chunk>
(base64 of the VST3 wrapper's chunk, which holds the plug-in's "VC2!" blob); an LV2 processor in
the state directory the file names, beside the file under plugins/<id>/, as the plug-in's state
string (JUCE's MemoryBlock base64: "size.chars", six bits per character, lowest bits first).
"""
import base64
import os
import re
import sys
import xml.etree.ElementTree as ElementTree


def decode_block(text):
    size, chars = text.split(".", 1)
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = 0
    for i, ch in enumerate(chars):
        bits |= alphabet.index(ch) << (6 * i)
    return bits.to_bytes(int(size), "little") if int(size) else b""


def patch_of(blob):
    start = blob.find(b"VC2!")
    if start < 0:
        return "-", "-"
    text = blob[start + 8:].split(b"\0")[0].decode("utf-8", "replace")
    name = re.search(r'<patch name="([^"]*)"', text)
    tone = re.search(r'<velocity-tone value="([^"]*)"', text)
    return (name.group(1) if name else "-"), (tone.group(1) if tone else "-")


def main():
    path = sys.argv[1]
    folder = os.path.dirname(os.path.abspath(path))
    for processor in ElementTree.parse(path).iter("Processor"):
        kind = processor.get("type")
        if kind == "vst3":
            chunk = processor.find("vst3/chunk")
            blob = base64.b64decode(chunk.text.strip()) if chunk is not None and chunk.text else b""
        elif kind == "lv2":
            lv2 = processor.find("lv2")
            state = os.path.join(folder, "plugins", processor.get("id"), lv2.get("state-dir"), "state.ttl")
            match = re.search(r':StateString> "([0-9]+\.[^"]*)"', open(state, encoding="utf-8").read())
            blob = decode_block(match.group(1)) if match else b""
        else:
            continue
        print(kind, *patch_of(blob))


if __name__ == "__main__":
    main()
