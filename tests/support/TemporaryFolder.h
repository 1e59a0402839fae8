#pragma once

// A fresh folder in the temporary directory that no other process can be handed at the same
// time (test programs run in parallel); removing it is the caller's business.

#include "platform/PrivateTemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace fixtures
{
inline juce::File makeTemporaryFolder (const juce::String& prefix)
{
    return PrivateTemporaryFolder::make (prefix);
}

/** Points TMPDIR (JUCE's temporary directory, and that of the children started meanwhile) at a
    folder, made when missing, for as long as it lives; then restores it. */
class TemporaryDirectoryAt
{
public:
    explicit TemporaryDirectoryAt (const juce::File& folder)
    {
        if (const char* value = std::getenv ("TMPDIR"))
            saved = juce::String::fromUTF8 (value);

        hadOne = std::getenv ("TMPDIR") != nullptr;
        folder.createDirectory();
        setenv ("TMPDIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryDirectoryAt()
    {
        if (hadOne)
            setenv ("TMPDIR", saved.toRawUTF8(), 1);
        else
            unsetenv ("TMPDIR");
    }

    TemporaryDirectoryAt (const TemporaryDirectoryAt&) = delete;
    TemporaryDirectoryAt& operator= (const TemporaryDirectoryAt&) = delete;

private:
    juce::String saved;
    bool hadOne = false;
};

/** A temporary directory of its own (TMPDIR) for as long as it lives, then removed with all it
    holds: for tests whose children end without removing their temporary folders (death tests, a
    child that crashes on purpose). */
class OwnTemporaryDirectory
{
public:
    explicit OwnTemporaryDirectory (const juce::String& prefix)
        : folder (makeTemporaryFolder (prefix)),
          at (folder)
    {
    }

    ~OwnTemporaryDirectory() { folder.deleteRecursively (false); }

private:
    const juce::File folder;
    const TemporaryDirectoryAt at;
};

/** Writes text into a file, making the folders it lies in. */
inline bool writeFile (const juce::File& file, const juce::String& text)
{
    return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text);
}
} // namespace fixtures
