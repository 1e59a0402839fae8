// libFuzzer target for a patch file in the patches folder: read and restored as the controller
// loads a patch (the XML checks, the parser, the patch tree, the controls, MIDI learn and the rack
// slots), then saved under another name and loaded from that file again. The input is the file.
//
// Checked on every input: no memory or undefined-behaviour fault, no crash, hang or runaway
// allocation; a file that does not load leaves the current patch as it was (its name and its
// document); one that loads leaves every control the host sees finite, saves, and loads back from
// its saved file to the same document.
//
// Run it through scripts/fuzz.sh (--target patch-document); fuzz/README.md says more.

#include "support/FuzzPlugin.h"

#include <cstdint>

namespace
{
constexpr const char* loadedName = "fuzz";
constexpr const char* savedName = "fuzz saved";

juce::String currentDocument (CorvellaInterface& controller)
{
    return controller.createPatchXml()->toString();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::getPlugin();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& controller = *fuzzing::getPlugin().getController();

    if (! controller.getPatchLibrary().getFile (loadedName).replaceWithData (data, size))
        return 0;

    const auto nameBefore = controller.getCurrentPatchName();
    const auto documentBefore = currentDocument (controller);

    juce::String errorText;

    if (! controller.loadPatch (loadedName, errorText))
    {
        fuzzing::require (errorText.isNotEmpty(), "a failed load says why");
        fuzzing::require (controller.getCurrentPatchName() == nameBefore, "a failed load keeps the patch's name");
        fuzzing::require (currentDocument (controller) == documentBefore, "a failed load keeps the patch");
        return 0;
    }

    fuzzing::require (fuzzing::controlsAreFinite(), "every control the host sees is finite");

    const auto loaded = currentDocument (controller);
    fuzzing::require (controller.savePatch (savedName), "a loaded patch saves");
    fuzzing::require (controller.loadPatch (savedName, errorText), "a saved patch loads");
    fuzzing::require (currentDocument (controller) == loaded, "a saved patch loads back as it was");

    fuzzing::keepLogShort();
    return 0;
}
