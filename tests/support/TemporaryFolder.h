#pragma once

// A fresh folder in the temporary directory that no other process can be handed at the same
// time: test programs run in parallel, and a name merely checked to be free (JUCE's
// getNonexistentChildFile) could be taken by two of them at once, one then deleting the other's
// files. The folder exists when this returns; removing it is the caller's business.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace fixtures
{
inline juce::File makeTemporaryFolder (const juce::String& prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (prefix + "XXXXXX")
                       .getFullPathName()
                       .toStdString();

    if (mkdtemp (pattern.data()) == nullptr)
        return {};

    return juce::File (pattern);
}

/** Writes text into a file, making the folders it lies in. */
inline bool writeFile (const juce::File& file, const juce::String& text)
{
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text);
}
} // namespace fixtures
