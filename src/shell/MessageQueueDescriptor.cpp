#include "shell/MessageQueueDescriptor.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX
 #include <dirent.h>
 #include <sys/ioctl.h>
 #include <sys/socket.h>
 #include <sys/stat.h>

 #include <cstdlib>
 #include <vector>

namespace
{
/** Whether the descriptor is one end of a pair of local stream sockets (its peer has no name). */
bool isSocketPairEnd (int fd)
{
    struct stat status
    {
    };

    if (fstat (fd, &status) != 0 || ! S_ISSOCK (status.st_mode))
        return false;

    int type = 0;
    socklen_t typeLength = sizeof (type);

    if (getsockopt (fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
        return false;

    sockaddr_storage peer {};
    socklen_t peerLength = sizeof (peer);

    if (getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &peerLength) != 0)
        return false;

    return peer.ss_family == AF_UNIX && peerLength <= (socklen_t) sizeof (sa_family_t);
}

/** The process's socket-pair ends but the one left out. */
std::vector<int> listSocketPairEnds (int descriptorToLeaveOut)
{
    std::vector<int> found;
    auto* folder = opendir ("/proc/self/fd");

    if (folder == nullptr)
        return found;

    const int listing = dirfd (folder);

    while (const auto* entry = readdir (folder))
    {
        char* end = nullptr;
        const long fd = std::strtol (entry->d_name, &end, 10);

        if (end == entry->d_name || *end != '\0' || fd == listing || fd == descriptorToLeaveOut)
            continue;

        if (isSocketPairEnd ((int) fd))
            found.push_back ((int) fd);
    }

    closedir (folder);
    return found;
}

/** Unread bytes of each socket (-1 where it cannot be read). */
std::vector<int> unreadBytes (const std::vector<int>& sockets)
{
    std::vector<int> counts;
    counts.reserve (sockets.size());

    for (const int fd : sockets)
    {
        int count = 0;
        counts.push_back (ioctl (fd, FIONREAD, &count) == 0 ? count : -1);
    }

    return counts;
}
} // namespace

int MessageQueueDescriptor::find (int descriptorToLeaveOut)
{
    const auto sockets = listSocketPairEnds (descriptorToLeaveOut);

    if (sockets.empty())
        return -1;

    const auto before = unreadBytes (sockets);

    if (! juce::MessageManager::callAsync ([] {}))
        return -1;

    const auto after = unreadBytes (sockets);
    int found = -1;

    for (size_t i = 0; i < sockets.size(); ++i)
    {
        if (before[i] < 0 || after[i] <= before[i])
            continue;

        if (found >= 0)
            return -1; // two grew: neither is certain

        found = sockets[i];
    }

    return found;
}

#else

int MessageQueueDescriptor::find (int)
{
    return -1;
}

#endif
