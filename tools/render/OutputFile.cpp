/*
 * Writes a block of bytes to a path by one of two routes, chosen from what the path itself is at
 * that moment. The choice looks at a link rather than through it, whereas the same-file test
 * follows links. Both routes report failure as a message that names the path and the reason.
 */
#include "OutputFile.h"

#include "platform/WholeFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String describeError (int error)
{
    return juce::String (std::strerror (error));
}
} // namespace

bool OutputFile::isSameFile (const juce::File& first, const juce::File& second)
{
    if (first == second)
        return true;

    struct stat firstInfo, secondInfo;

    // Device and inode number together identify a file, so hard links match too. If either path
    // cannot be examined, the answer is false.
    return stat (first.getFullPathName().toRawUTF8(), &firstInfo) == 0
           && stat (second.getFullPathName().toRawUTF8(), &secondInfo) == 0 && firstInfo.st_dev == secondInfo.st_dev
           && firstInfo.st_ino == secondInfo.st_ino;
}

bool OutputFile::isReplacedWhole (const juce::File& file)
{
    struct stat info;

    // lstat does not follow a link, so even a dangling one counts as present and is written in
    // place. Errors other than a missing name also lead there.
    if (lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;

    return S_ISREG (info.st_mode);
}

juce::Result OutputFile::write (const juce::File& file, const void* data, size_t numBytes)
{
    return isReplacedWhole (file) ? replaceWhole (file, data, numBytes) : writeInPlace (file, data, numBytes);
}

juce::Result OutputFile::replaceWhole (const juce::File& file, const void* data, size_t numBytes)
{
    // Through a hidden file that takes the old one's place in one step once it is complete.
    if (const auto replaced = WholeFile::replace (file, data, numBytes); replaced.failed())
        return juce::Result::fail ("cannot write " + file.getFullPathName() + ": " + replaced.getErrorMessage());

    return juce::Result::ok();
}

juce::Result OutputFile::writeInPlace (const juce::File& file, const void* data, size_t numBytes)
{
    const auto name = file.getFullPathName();

    // O_TRUNC empties what a link leads to when that is a regular file; devices and pipes ignore it.
    const int descriptor = ::open (name.toRawUTF8(), O_WRONLY | O_TRUNC | O_CLOEXEC);

    if (descriptor < 0)
        return juce::Result::fail ("cannot write " + name + ": " + describeError (errno));

    const auto* bytes = static_cast<const char*> (data);
    size_t written = 0;

    while (written < numBytes)
    {
        // A pipe or device may accept only part: if 4096 of 10000 bytes go out, the next call
        // starts at byte 4096 with 5904 left.
        const auto result = ::write (descriptor, bytes + written, numBytes - written);

        if (result < 0 && errno == EINTR)
            continue;

        if (result <= 0)
        {
            // Taken before close, which may change errno. A write of zero bytes sets no errno, so
            // it is reported as a full disk instead of looping on.
            const auto error = result < 0 ? errno : ENOSPC;
            ::close (descriptor);
            return juce::Result::fail ("cannot write " + name + ": " + describeError (error));
        }

        written += (size_t) result;
    }

    // Some file systems report a failed write only at close.
    if (::close (descriptor) != 0)
        return juce::Result::fail ("cannot write " + name + ": " + describeError (errno));

    return juce::Result::ok();
}
