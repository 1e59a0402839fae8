#pragma once

// The sample-bank archives the build writes for the download tests (make_bank_archives.py), a
// limit on the size of the files the process may write, which makes writing fail as on a full
// disk, and a look at a banks folder as a sorted list of every file and folder under it.
//
// Message thread only (the test's thread); the file-size limit holds for the whole process while
// it lives.

#include <juce_core/juce_core.h>

#include <sys/resource.h>

#include <csignal>

namespace fixtures
{
/** The archive of that name ("Strings.zip", "dotdot.zip", ...). */
inline juce::File bankArchive (const juce::String& name)
{
    return juce::File (PELVANORE_BINARY_DIR "/tests/bank-archives").getChildFile (name);
}

/** Every file and folder under the folder (hidden ones too), as relative paths, sorted. */
inline juce::StringArray listTree (const juce::File& folder)
{
    juce::StringArray paths;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (folder));

    paths.sort (false);
    return paths;
}

/** Files written past this many bytes fail (EFBIG, the signal ignored) while the object lives,
    as on a full disk. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &saved);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~ScopedFileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &saved);
        std::signal (SIGXFSZ, previousHandler);
    }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved {};
    void (*previousHandler) (int) = SIG_DFL;
};
} // namespace fixtures
