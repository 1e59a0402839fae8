/*
 * Lets mkdtemp choose the name and create the folder in one step, so two processes asking with the
 * same prefix get different folders. The sweep recognises leftovers by that naming pattern, then
 * by age, then by whether their lock can be taken.
 */
#include "platform/PrivateTemporaryFolder.h"

#include "platform/FileLock.h"

#include <cstdlib>
#include <string>

namespace
{
/** The characters mkdtemp puts after the prefix. */
constexpr int uniqueCharacters = 6;
} // namespace

juce::File PrivateTemporaryFolder::make (const juce::String& prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (prefix + juce::String::repeatedString ("X", uniqueCharacters))
                       .getFullPathName()
                       .toStdString();

    // mkdtemp writes the chosen characters over the X's in place, so pattern holds the real path
    // afterwards.
    if (mkdtemp (pattern.data()) == nullptr)
        return {};

    return juce::File (juce::String::fromUTF8 (pattern.c_str()));
}

void PrivateTemporaryFolder::removeUnheld (const juce::String& prefix, juce::RelativeTime unchangedFor)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto changedBefore = juce::Time::getCurrentTime() - unchangedFor;

    for (const auto& found :
         folder.findChildFiles (juce::File::findDirectories, false, prefix + "*", juce::File::FollowSymlinks::no))
    {
        // The wildcard also matches longer prefixes: for "abc-", "abc-x-123456" has 12 characters
        // instead of 10 and is skipped.
        if (found.getFileName().length() != prefix.length() + uniqueCharacters
            || found.getLastModificationTime() >= changedBefore)
            continue;

        // Removed under the lock that says nobody holds it.
        FileLock unheld (found, false, FileLock::Kind::exclusive);

        if (unheld.tryLock())
            found.deleteRecursively (false);
    }
}
