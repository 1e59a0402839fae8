/*
 * Points the standard error's descriptor at the file and keeps a duplicate of the old one for the
 * destructor to put back. While savedDescriptor is -1 nothing was redirected, and the destructor
 * does nothing.
 */
#include "platform/StandardErrorToFile.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

StandardErrorToFile::StandardErrorToFile (const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory().wasOk())
        return;

    const int target = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

    if (target < 0)
        return;

    // Text still buffered belongs to the old target, so it goes out before the switch.
    std::fflush (stderr);
    savedDescriptor = ::dup (STDERR_FILENO);

    if (savedDescriptor < 0 || ::dup2 (target, STDERR_FILENO) < 0)
    {
        if (savedDescriptor >= 0)
            ::close (savedDescriptor);
        savedDescriptor = -1;
    }

    ::close (target);
}

StandardErrorToFile::~StandardErrorToFile()
{
    if (savedDescriptor < 0)
        return;

    std::fflush (stderr);
    ::dup2 (savedDescriptor, STDERR_FILENO);
    ::close (savedDescriptor);
}
