#pragma once

// A fresh folder in the temporary directory that no other process can be handed at the same
// time. A name merely checked to be free (JUCE's getNonexistentChildFile) can be taken by two
// processes at once, one then deleting the other's files: two instances describing a bundle, or
// test programs running side by side. Removing the folder is the caller's business.
//
// A process that ends without removing its folder (a SIGTERM, a crash) leaves it behind. A caller
// that holds its folder (a FileLock on it, which ends with the process however it ends) can have
// such leftovers removed by the next process that makes one.
//
// Any thread.

#include <juce_core/juce_core.h>

namespace PrivateTemporaryFolder
{
/** Makes the folder, named prefix followed by six characters of its own; a null File when none
    could be made. */
juce::File make (const juce::String& prefix);

/** Removes the folders of the temporary directory named as make() names them with this prefix
    that no process holds and that have not changed for unchangedFor (which keeps a folder out that
    another process has just made and not yet locked). */
void removeUnheld (const juce::String& prefix, juce::RelativeTime unchangedFor);
} // namespace PrivateTemporaryFolder
