#pragma once

// The current patch as the controller writes it into a patch file or a host's state
// (createPatchXml()), as a tree a test can read: the same door the program saves through, so it
// holds the rack's slots and the posted control changes taken on the way.
//
// Message thread.

#include "engine/CorvellaInterface.h"

namespace fixtures
{
inline juce::ValueTree patchDocumentOf (CorvellaInterface& controller)
{
    const auto document = controller.createPatchXml();
    return document != nullptr ? juce::ValueTree::fromXml (*document) : juce::ValueTree();
}
} // namespace fixtures
