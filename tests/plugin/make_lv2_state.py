#!/usr/bin/env python3
"""Writes a saved state of the LV2 plug-in as an LV2 preset bundle, as hosts save one.

Usage: make_lv2_state.py <bundle folder> <plug-in URI> <label> <patch document>
The folder gets manifest.ttl and state.ttl: a pset:Preset of the plug-in whose state holds the
plug-in's state string (its "VC2!" blob of the patch document, in JUCE's MemoryBlock base64:
"size.chars", six bits per character, lowest bits first). jalv loads it with -l <folder>, and
(with the folder in LV2_PATH) as the preset <file://<folder>/state.ttl>.
"""
import os
import struct
import sys


def encode_block(data):
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return str(len(data)) + "." + "".join(alphabet[(bits >> (6 * i)) & 63] for i in range(count))


def main():
    folder, uri, label, document = sys.argv[1:5]
    text = document.encode("utf-8")
    blob = b"VC2!" + struct.pack("<I", len(text)) + text + b"\0"
    os.makedirs(folder, exist_ok=True)
    prefixes = ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n")
    with open(os.path.join(folder, "manifest.ttl"), "w", encoding="utf-8") as manifest:
        manifest.write(prefixes + "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n"
                       "\trdfs:seeAlso <state.ttl> .\n" % uri)
    with open(os.path.join(folder, "state.ttl"), "w", encoding="utf-8") as state:
        state.write(prefixes + "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\trdfs:label \"%s\" ;\n"
                    "\tstate:state [\n\t\t<%s:StateString> \"%s\"\n\t] .\n" % (uri, label, uri, encode_block(blob)))


if __name__ == "__main__":
    main()
