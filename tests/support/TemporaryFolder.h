#pragma once

// A fresh folder in the temporary directory that no other process can be handed at the same
// time (test programs run in parallel); removing it is the caller's business.

#include "platform/PrivateTemporaryFolder.h"

#include <juce_core/juce_core.h>

namespace fixtures
{
inline juce::File makeTemporaryFolder (const juce::String& prefix)
{
    return PrivateTemporaryFolder::make (prefix);
}

/** Writes text into a file, making the folders it lies in. */
inline bool writeFile (const juce::File& file, const juce::String& text)
{
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text);
}
} // namespace fixtures
