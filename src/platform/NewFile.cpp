/*
 * Creates files under names nobody holds yet. writeNewFile() lets the exclusive open decide
 * whether the name is free, with no separate check beforehand that another process could overtake,
 * and writeNewFileIn() draws random names until one is accepted.
 */
#include "platform/NewFile.h"

#include "platform/WriteEveryByte.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int maxNameAttempts = 100;
constexpr int randomNameLength = 10;
constexpr mode_t userOnly = S_IRUSR | S_IWUSR;

juce::String makeRandomLetters()
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    auto& random = juce::Random::getSystemRandom();
    juce::String text;

    // sizeof counts the closing null, so 37 - 1 gives indices 0 to 35.
    for (int i = 0; i < randomNameLength; ++i)
        text << juce::String::charToString ((juce::juce_wchar) letters[random.nextInt ((int) sizeof (letters) - 1)]);

    return text;
}
} // namespace

bool writeNewFile (const juce::File& file, const void* data, size_t size)
{
    const auto path = file.getFullPathName();
    const int descriptor = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, userOnly);

    if (descriptor < 0)
        return false;

    const bool written = writeEveryByte (descriptor, data, size);
    // Closed even after a failed write, and its result counts too, since some file systems report
    // a write error only here.
    const bool closed = ::close (descriptor) == 0;

    if (written && closed)
        return true;

    ::unlink (path.toRawUTF8());
    return false;
}

juce::File writeNewFileIn (const juce::File& folder, const juce::String& stem, const juce::String& extension,
                           const juce::MemoryBlock& data)
{
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
    {
        const auto file = folder.getChildFile (stem + "-" + makeRandomLetters() + extension);

        if (writeNewFile (file, data.getData(), data.getSize()))
            return file;

        // Only a taken name is worth another draw; a missing or read-only folder would fail each
        // time.
        if (errno != EEXIST)
            return {};
    }

    return {};
}
