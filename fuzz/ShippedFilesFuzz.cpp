// libFuzzer target for the hidden list of shipped files a user's folder holds (ShippedFiles): any
// bytes as the list of a folder of its own.
//
// Checked on every input: no memory or undefined-behaviour fault; the list the record writes back
// is read as the same record (the same text again, the same version), so that what a start writes
// is what the next one reads.
//
// Build and run with the harness: scripts/fuzz.sh --target shipped-files [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "fuzz/support/RemovedAtExit.h"
#include "model/ShippedFiles.h"

#include <cstdint>
#include <unistd.h>

namespace
{
const juce::File& folder()
{
    static const auto made = [] {
        const auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("pelvanore-shipped-files-fuzz-" + juce::String ((int) ::getpid()));
        f.createDirectory();
        return f;
    }();
    static const fuzzing::RemovedAtExit removal (made);
    return made;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto list = folder().getChildFile (ShippedFiles::shippedListName);
    require (list.replaceWithData (data, size));

    const ShippedFiles read (folder());
    const auto text = read.toText();
    require (list.replaceWithText (text, false, false, "\n"));

    const ShippedFiles again (folder());
    require (again.toText() == text);
    require (again.getVersion() == read.getVersion());
    return 0;
}
