// libFuzzer target for the reader of received patch share codes (ShareCode): the input is the text
// a user pastes or another program hands over, taken both as a whole share text and as a body
// alone (which reaches the value reader without first having to find a valid head).
//
// Checked on every input: no memory or undefined-behaviour fault; a refusal gives a reason and
// leaves the outputs untouched; an accepted text has a name of 1 to 29 characters that can name a
// patch file and a body of at most 499 characters; an accepted body holds at most one group per
// carried slot, known slot and module codes, parameter values of 0 to 100, cabinet ids of 0 or
// more and control values within their limits; and what the writer makes of an accepted code
// (its value list under its name) is read back to the same contents and name.
//
// Build and run with the harness: scripts/fuzz.sh --target share-code [--seconds N].

#include "engine/PatchLibrary.h"
#include "engine/ShareCode.h"
#include "fuzz/FuzzRequire.h"
#include "model/Utf8Text.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
void checkContents (const ShareCode::Contents& contents)
{
    require ((int) contents.groups.size() <= ShareCode::maxGroups);

    for (std::size_t g = 0; g < contents.groups.size(); ++g)
    {
        const auto& group = contents.groups[g];
        const auto* slot = ShareCode::findSlotCode (group.slotCode);
        require (slot != nullptr && slot->slot == group.slot && slot->cabinet == group.cabinet);

        for (std::size_t earlier = 0; earlier < g; ++earlier)
            require (contents.groups[earlier].slot != group.slot);

        if (group.cabinet)
        {
            require (group.kind == ShareCode::cabinetKind && group.cabinetId >= 0);
            continue;
        }

        require (ShareCode::findModuleCode (group.moduleCode) != nullptr);
        require ((int) group.parameters.size() <= ShareCode::maxParameters);

        for (const auto value : group.parameters)
            require (value >= 0 && value <= ShareCode::maxParameterValue);
    }

    for (std::size_t i = 0; i < contents.controls.size(); ++i)
        require (contents.controls[i] >= 0
                 && contents.controls[i] <= ShareCode::maxControlValue (ShareCode::sharedControls[i]));
}

/** A body is read whole or not at all; what is read is written and read back the same. */
void checkBody (const juce::String& body)
{
    ShareCode::Contents contents;
    contents.controls[0] = -1;
    const auto result = ShareCode::readBody (body, contents);

    if (result.failed())
    {
        require (result.getErrorMessage().isNotEmpty());
        require (contents.groups.empty() && contents.controls[0] == -1);
        return;
    }

    checkContents (contents);

    ShareCode::Contents again;
    require (ShareCode::readBody (ShareCode::writeBody (contents.toValues()), again).wasOk());
    require (again == contents);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    // A juce::String holds well-formed UTF-8 only (what a paste or another program hands over).
    const auto* bytes = reinterpret_cast<const char*> (data);

    if (size > (std::size_t) std::numeric_limits<int>::max() || ! Utf8Text::isWellFormed (bytes, size))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes, (int) size);
    checkBody (text);

    juce::String name ("untouched");
    juce::String body ("untouched");
    const auto split = ShareCode::splitText (text, name, body);

    if (split.failed())
    {
        require (split.getErrorMessage().isNotEmpty());
        require (name == "untouched" && body == "untouched");
        return 0;
    }

    require (name.length() >= 1 && name.length() <= ShareCode::maxNameCharacters);
    require (PatchLibrary::isValidName (name));
    require (body.length() <= ShareCode::maxBodyCharacters);
    checkBody (body);

    ShareCode::Contents contents;
    if (ShareCode::readBody (body, contents).failed())
        return 0;

    // The writer keeps 20 characters of the name, and the reader finds them again.
    juce::String nameAgain, bodyAgain;
    require (ShareCode::splitText (ShareCode::writeText (name, contents.toValues()), nameAgain, bodyAgain).wasOk());
    require (nameAgain == name.substring (0, ShareCode::headNameCharacters));
    return 0;
}
