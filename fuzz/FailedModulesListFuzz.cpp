// libFuzzer target for the failed-module list and the crash file beside it in the "Modules"
// folder (FailedModules), which anything may have written: the input's bytes up to its first NUL
// are the list's text, the rest the crash file's.
//
// Checked on every input: no memory or undefined-behaviour fault; a module the files do not name
// (a file made here, after the files were written) has no reason; once marked failed it reads
// back with the reason given, and once its load ends without a fault it has none again.
//
// Build and run with the harness: scripts/fuzz.sh --target failed-modules-list [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "fuzz/support/RemovedAtExit.h"
#include "rack/FailedModules.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
const juce::File& scratchFolder()
{
    static const juce::File folder = [] {
        auto made = juce::File::createTempFile ("failed-modules-fuzz");
        made.createDirectory();
        return made;
    }();
    static const fuzzing::RemovedAtExit removal (folder);
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;

    const auto* bytes = reinterpret_cast<const char*> (data);
    const auto* end = static_cast<const char*> (std::memchr (bytes, 0, size));
    const size_t listBytes = end != nullptr ? (size_t) (end - bytes) : size;
    const size_t crashBytes = end != nullptr ? size - listBytes - 1 : 0;

    const auto& folder = scratchFolder();
    const auto listFile = FailedModules::listFileIn (folder);
    const auto crashFile = FailedModules::crashFileIn (folder);
    listFile.replaceWithData (bytes, listBytes);
    crashFile.replaceWithData (bytes + listBytes + (end != nullptr ? 1 : 0), crashBytes);

    const auto module = folder.getChildFile ("Fresh Module.so");
    module.replaceWithText (juce::String ((juce::int64) size));

    FailedModules list (listFile);
    require (list.reasonFor (module).isEmpty());

    list.markFailed (module, "it faulted");
    require (list.reasonFor (module) == "it faulted");

    list.endLoad (module, {});
    require (list.reasonFor (module).isEmpty());

    module.deleteFile();
    return 0;
}
