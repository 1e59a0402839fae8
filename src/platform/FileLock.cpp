#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int retryMs = 5;

/** How often a lock whose file went before it was taken is tried again on the file in its place. */
constexpr int reopenAttempts = 16;
} // namespace

FileLock::FileLock (const juce::File& fileToLock, bool create, Kind kindOfLock)
    : file (fileToLock),
      createWhenMissing (create),
      kind (kindOfLock)
{
}

FileLock::~FileLock()
{
    unlock();

    if (handle >= 0)
        ::close (handle);
}

bool FileLock::open()
{
    const auto path = file.getFullPathName().toRawUTF8();

    if (handle < 0)
        handle = file.isDirectory() ? ::open (path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                    : ::open (path, O_RDWR | O_CLOEXEC | (createWhenMissing ? O_CREAT : 0), 0644);

    return handle >= 0;
}

bool FileLock::tryLock()
{
    heldElsewhere = false;

    if (locked)
        return true;

    // Opening and locking are two steps: between them another holder may remove the file (and a
    // maker put another in its place). A lock whose file has gone guards nothing, so it is let go
    // and the file opened again.
    for (int attempt = 0; attempt < reopenAttempts; ++attempt)
    {
        if (! open())
            return false;

        if (! takeOnHandle())
            return false;

        if (isOnItsFile())
            return true;

        unlock();
        ::close (handle);
        handle = -1;
    }

    return false;
}

bool FileLock::takeOnHandle()
{
    while (::flock (handle, (kind == Kind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0)
    {
        if (errno != EINTR)
        {
            heldElsewhere = errno == EWOULDBLOCK;
            return false;
        }
    }

    locked = true;
    return true;
}

bool FileLock::lock (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    for (;;)
    {
        if (tryLock())
            return true;

        if (! heldElsewhere || juce::Time::getMillisecondCounter() >= end)
            return false;

        juce::Thread::sleep (retryMs);
    }
}

bool FileLock::isOnItsFile() const
{
    struct stat held, named;

    return locked && ::fstat (handle, &held) == 0 && ::stat (file.getFullPathName().toRawUTF8(), &named) == 0
           && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void FileLock::unlock()
{
    if (! locked)
        return;

    ::flock (handle, LOCK_UN);
    locked = false;
}
