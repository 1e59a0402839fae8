#!/usr/bin/env python3
"""Reads the state a Standalone saved on close.

Usage: read_saved_state.py <Standalone settings file> [<tag>[:text]...]
JUCE's Standalone keeps the plug-in's state as a MemoryBlock in base64 ("size.chars", six bits per
character, lowest bits first); the plug-in's state starts with an eight-byte header ("VC2!" and
the size), then the patch document as text. Without tags, prints the patch document; with tags,
prints "tag value" for each (the value attribute of the patch's element of that name), or for
"tag:text" the text of the block the value holds in the same base64 (a module's state, such as a
hosted plug-in's). Exits non-zero when there is no state or a tag is missing.
"""
import re
import sys


def decode_block(size, chars):
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = 0
    for i, ch in enumerate(chars):
        bits |= alphabet.index(ch) << (6 * i)
    return bits.to_bytes(size, "little") if size else b""


def saved_patch(settings_path):
    text = open(settings_path, encoding="utf-8").read()
    match = re.search(r'name="filterState" val="(\d+)\.([^"]*)"', text)
    if not match:
        sys.exit("no saved state in " + settings_path)

    blob = decode_block(int(match.group(1)), match.group(2))
    if not blob.startswith(b"VC2!"):
        sys.exit("the state is not a VC2! blob")
    return blob[8:].split(b"\0")[0].decode("utf-8", "replace")


def main():
    patch = saved_patch(sys.argv[1])
    if len(sys.argv) == 2:
        print(patch)
    for argument in sys.argv[2:]:
        tag, _, form = argument.partition(":")
        found = re.search(r"<" + re.escape(tag) + r'\b[^>]*\bvalue="([^"]+)"', patch)
        if not found:
            sys.exit("the saved state holds no " + tag + ":\n" + patch[:2000])
        if form == "text":
            size, _, chars = found.group(1).partition(".")
            print(decode_block(int(size), chars).decode("utf-8", "replace"))
        else:
            print(tag, found.group(1))


if __name__ == "__main__":
    main()
