#pragma once

// What a user's folder may hold where a reader expects a file: a link to /dev/zero (stated size
// 0, never ends), a named pipe (an open blocks until a writer comes), a folder, a sparse file of
// many gigabytes that costs the disk nothing, and two links that name each other. Every reader of
// outside files runs over this table: each must refuse each case at once, with its reason, and
// with its memory bounded.
//
// OpenWatch proves that a reader never opened a named pipe, without waiting on it: it counts the
// opens of the path the kernel reports through inotify.

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fixtures
{
enum class HostileKind
{
    linkToDevZero,
    namedPipe,
    folder,
    hugeSparseFile,
    linkLoop
};

struct HostileCase
{
    HostileKind kind;
    const char* label;
    /** Words the reader's refusal holds. */
    const char* reason;
};

/** Far past every reader's cap; sparse, so it takes no room on the disk. */
constexpr juce::int64 hugeFileBytes = (juce::int64) 8 * 1024 * 1024 * 1024;

inline constexpr HostileCase hostileCases[] = {
    { HostileKind::linkToDevZero, "a link to /dev/zero", "device" },
    { HostileKind::namedPipe, "a named pipe", "named pipe" },
    { HostileKind::folder, "a folder", "folder" },
    { HostileKind::hugeSparseFile, "a huge sparse file", "longer than" },
    { HostileKind::linkLoop, "a link loop", "loop" },
};

/** Puts a thing of that kind where file is (which must not exist yet). */
inline bool makeHostile (const juce::File& file, HostileKind kind)
{
    const auto path = file.getFullPathName();
    file.getParentDirectory().createDirectory();

    switch (kind)
    {
        case HostileKind::linkToDevZero:
            return ::symlink ("/dev/zero", path.toRawUTF8()) == 0;
        case HostileKind::namedPipe:
            return ::mkfifo (path.toRawUTF8(), 0600) == 0;
        case HostileKind::folder:
            return file.createDirectory().wasOk();
        case HostileKind::hugeSparseFile:
            return file.create().wasOk() && ::truncate (path.toRawUTF8(), (off_t) hugeFileBytes) == 0;
        case HostileKind::linkLoop:
        {
            const auto other = path + ".other";
            return ::symlink (other.toRawUTF8(), path.toRawUTF8()) == 0
                   && ::symlink (path.toRawUTF8(), other.toRawUTF8()) == 0;
        }
    }

    return false;
}

/** Counts the opens of one path (a named pipe, say) from its construction on. */
class OpenWatch
{
public:
    explicit OpenWatch (const juce::File& file)
        : descriptor (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        if (descriptor >= 0)
            watch = ::inotify_add_watch (descriptor, file.getFullPathName().toRawUTF8(), IN_OPEN | IN_ACCESS);
    }

    ~OpenWatch()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    OpenWatch (const OpenWatch&) = delete;
    OpenWatch& operator= (const OpenWatch&) = delete;

    bool isWatching() const noexcept { return watch >= 0; }

    /** The opens and reads seen since the last call. */
    int takeEvents()
    {
        alignas (inotify_event) char buffer[4096];
        int events = 0;

        for (;;)
        {
            const auto got = ::read (descriptor, buffer, sizeof (buffer));

            if (got <= 0)
                return events;

            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                events += (event->mask & (IN_OPEN | IN_ACCESS)) != 0 ? 1 : 0;
                at += (ssize_t) sizeof (inotify_event) + (ssize_t) event->len;
            }
        }
    }

private:
    int descriptor = -1;
    int watch = -1;
};
} // namespace fixtures
