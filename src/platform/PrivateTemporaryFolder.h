#pragma once

// A fresh folder in the temporary directory that no other process can be handed at the same
// time. A name merely checked to be free (JUCE's getNonexistentChildFile) can be taken by two
// processes at once, one then deleting the other's files: two instances describing a bundle, or
// test programs running side by side. Removing the folder is the caller's business.
//
// Any thread.

#include <juce_core/juce_core.h>

namespace PrivateTemporaryFolder
{
/** Makes the folder, named prefix followed by six characters of its own; a null File when none
    could be made. */
juce::File make (const juce::String& prefix);
} // namespace PrivateTemporaryFolder
