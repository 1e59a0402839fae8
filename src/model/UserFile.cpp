#include "model/UserFile.h"

#include "model/Utf8Text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The least a read grows its block by when the file holds more than it said. */
constexpr size_t readChunkBytes = 64 * 1024;

juce::String describeKind (mode_t mode)
{
    if (S_ISDIR (mode))
        return "it is a folder, not a file";

    if (S_ISFIFO (mode))
        return "it is a named pipe, not a regular file";

    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "it is a device, not a regular file";

    if (S_ISSOCK (mode))
        return "it is a socket, not a regular file";

    return "it is not a regular file";
}

juce::String describeStatError (int error)
{
    switch (error)
    {
        case ENOENT:
            return "it does not exist";
        case ELOOP:
            return "its symbolic links form a loop";
        case ENOTDIR:
            return "a folder on its path is a file";
        case EACCES:
            return "it may not be read (permission denied)";
        default:
            return "it cannot be read (" + juce::String (std::strerror (error)) + ")";
    }
}

/** The real path, links followed, or empty when there is none. */
juce::String realPathOf (const juce::File& file)
{
    char resolved[PATH_MAX];

    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return {};

    return juce::String::fromUTF8 (resolved);
}

bool liesWithin (const juce::String& path, const juce::String& folder)
{
    if (folder == "/")
        return true;

    return path.startsWith (folder) && path.length() > folder.length() && path[folder.length()] == '/';
}

/** Closes a descriptor when it goes. */
struct Descriptor
{
    explicit Descriptor (int d) noexcept
        : fd (d)
    {
    }

    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    int fd;
};
} // namespace

namespace UserFile
{
juce::String findProblem (const juce::File& file, const juce::File& within)
{
    if (file == juce::File())
        return "no file is named";

    struct stat info
    {
    };

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return describeStatError (errno);

    if (! S_ISREG (info.st_mode))
        return describeKind (info.st_mode);

    if (within != juce::File())
    {
        const auto folder = realPathOf (within);
        const auto path = realPathOf (file);

        if (folder.isEmpty() || path.isEmpty() || ! liesWithin (path, folder))
            return "it links to " + (path.isEmpty() ? file.getFullPathName() : path) + ", outside "
                   + within.getFullPathName();
    }

    return {};
}

juce::String describeTooLong (juce::int64 maxBytes)
{
    return "it is longer than " + juce::File::descriptionOfSizeInBytes (maxBytes);
}

bool read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data, juce::String& problem,
           const juce::File& within)
{
    data.reset();
    problem = findProblem (file, within);

    if (problem.isNotEmpty())
        return false;

    // Non-blocking, so that a pipe put in the file's place since the check cannot hold the open;
    // the descriptor is then checked once more.
    const Descriptor in (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));

    if (in.fd < 0)
    {
        problem = describeStatError (errno);
        return false;
    }

    struct stat info
    {
    };

    if (::fstat (in.fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        problem = describeKind (info.st_mode);
        return false;
    }

    // A stated size past the cap is enough to refuse; a smaller one is not trusted.
    if ((juce::int64) info.st_size > maxBytes)
    {
        problem = describeTooLong (maxBytes);
        return false;
    }

    // Read straight into the block, sized for what the file says it holds and one byte more (which
    // shows a file that grew meanwhile); grown as the bytes come when the size was wrong.
    data.setSize ((size_t) juce::jmin ((juce::int64) info.st_size, maxBytes) + 1, false);
    size_t size = 0;

    for (;;)
    {
        if (size == data.getSize())
            data.setSize (
                (size_t) juce::jmin ((juce::int64) (size + juce::jmax (size / 2, readChunkBytes)), maxBytes + 1),
                false);

        const auto got = ::read (in.fd, static_cast<char*> (data.getData()) + size, data.getSize() - size);

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            problem = describeStatError (errno);
            break;
        }

        if (got == 0)
            break;

        size += (size_t) got;

        if ((juce::int64) size > maxBytes)
        {
            problem = describeTooLong (maxBytes);
            break;
        }
    }

    if (problem.isNotEmpty())
    {
        data.reset();
        return false;
    }

    data.setSize (size);
    return true;
}

bool readText (const juce::File& file, juce::int64 maxBytes, juce::String& text, juce::String& problem,
               const juce::File& within)
{
    text = {};
    juce::MemoryBlock data;

    if (! read (file, maxBytes, data, problem, within))
        return false;

    text = decodeText (data);
    return true;
}

std::optional<std::string_view> findUtf8Bytes (const juce::MemoryBlock& data)
{
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto size = data.getSize();

    if (size >= 2
        && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return std::nullopt;

    const auto skip = size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes) ? (size_t) 3 : 0;
    return std::string_view (bytes + skip, size - skip);
}

juce::String decodeText (const juce::MemoryBlock& data)
{
    if (const auto utf8 = findUtf8Bytes (data))
        return Utf8Text::decode (utf8->data(), utf8->size());

    return juce::String::createStringFromData (data.getData(), (int) data.getSize());
}

std::unique_ptr<juce::FileInputStream> openStream (const juce::File& file, juce::String& problem,
                                                   const juce::File& within)
{
    problem = findProblem (file, within);

    if (problem.isNotEmpty())
        return nullptr;

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
    {
        problem = "it cannot be read (" + stream->getStatus().getErrorMessage() + ")";
        return nullptr;
    }

    return stream;
}

juce::File resolveLinks (const juce::File& file)
{
    const auto path = realPathOf (file);
    return path.isNotEmpty() ? juce::File (path) : file;
}
} // namespace UserFile
