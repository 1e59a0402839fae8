// libFuzzer target for what the updates page takes from outside: the announced version text and
// the bytes a package request answers with. The input is both.
//
// Checked on every input: no memory or undefined-behaviour fault; a package name is made only
// from a version of the safe form, and then it is the product name, "-", the version (blanks as
// "-") and the Linux ending, one name inside the downloads folder (no "/", no ".." part); the
// archive check answers for any bytes.
//
// Build and run with the harness: scripts/fuzz.sh --target update-package [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "ui/main/UpdatePackage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock bytes (data, size);
    const auto* text = reinterpret_cast<const char*> (data);

    // The version reaches the page as a juce::String, which holds valid UTF-8 only.
    if (juce::CharPointer_UTF8::isValidString (text, (int) size))
    {
        const auto version = juce::String::fromUTF8 (text, (int) size);
        const auto name = UpdatePackage::fileNameFor ("Dunmerro", version);

        if (name.isNotEmpty())
        {
            require (UpdatePackage::isValidVersion (version));
            require (name == "Dunmerro-" + version.replaceCharacter (' ', '-') + "-Linux.zip");
            require (! name.containsChar ('/') && ! name.contains (".."));
        }
    }

    UpdatePackage::isArchive (bytes);
    return 0;
}
