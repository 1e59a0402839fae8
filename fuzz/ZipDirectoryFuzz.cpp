// libFuzzer target for the table of contents of a downloaded zip archive (ZipDirectory), which the
// sample-bank installer reads beside juce::ZipFile to check every unpacked file's size and CRC-32.
//
// Checked on every input: no memory or undefined-behaviour fault; the directory never lists more
// entries than its end record declares, lists none without an end record, and lists exactly
// juce::ZipFile's entries, in its order, with their names and sizes (the two walks agree, so the
// installer's refusal of an archive whose walks differ never meets a valid archive).
//
// Build and run with the harness: scripts/fuzz.sh --target zip-directory [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "online/ZipDirectory.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream forDirectory (data, size, false);
    const auto directory = ZipDirectory::read (forDirectory);

    require (directory.hasEndRecord || directory.entries.empty());
    require (directory.entries.size() <= (size_t) juce::jmax (0, directory.declaredEntries));

    juce::ZipFile archive (new juce::MemoryInputStream (data, size, false), true);
    require (directory.matches (archive));
    return 0;
}
