#include "engine/LogFile.h"

#include "platform/WriteEveryByte.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace
{
constexpr mode_t logFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
constexpr int asterisks = 58;
constexpr const char* entryEnd = "\r\n";

/** Opens the log (making it when missing) without waiting on anything but a regular file. */
int openLog (const juce::File& file, int access)
{
    int descriptor = -1;

    do
        descriptor =
            ::open (file.getFullPathName().toRawUTF8(), access | O_CREAT | O_CLOEXEC | O_NONBLOCK, logFileMode);
    while (descriptor < 0 && errno == EINTR);

    return descriptor;
}

void lockFile (int descriptor, int how)
{
    while (::flock (descriptor, how) != 0 && errno == EINTR)
    {
    }
}

/** Where the kept part of a long file's tail begins: its first line break, or none (-1) when a
    zero byte comes first or there is no line break. */
std::ptrdiff_t firstLineBreak (const std::vector<char>& tail)
{
    for (std::size_t i = 0; i < tail.size(); ++i)
    {
        if (tail[i] == '\r' || tail[i] == '\n')
            return (std::ptrdiff_t) i;

        if (tail[i] == 0)
            return -1;
    }

    return -1;
}

/** Cuts a long log to its tail in place (the same file, so that anyone holding it open keeps
    appending to it), holding the file's lock alone. */
void cutWhenLong (const juce::File& file)
{
    const int descriptor = openLog (file, O_RDWR);

    if (descriptor < 0)
        return;

    lockFile (descriptor, LOCK_EX);
    struct stat status;

    if (::fstat (descriptor, &status) == 0 && S_ISREG (status.st_mode) && status.st_size > maxInitialLogBytes)
    {
        std::vector<char> tail ((std::size_t) maxInitialLogBytes);
        const auto read = ::pread (descriptor, tail.data(), tail.size(), status.st_size - maxInitialLogBytes);

        if (read == (ssize_t) tail.size())
        {
            if (const auto start = firstLineBreak (tail); start >= 0)
            {
                const auto kept = tail.size() - (std::size_t) start;

                if (::pwrite (descriptor, tail.data() + start, kept, 0) == (ssize_t) kept)
                    (void) ::ftruncate (descriptor, (off_t) kept);
            }
        }
    }

    lockFile (descriptor, LOCK_UN);
    ::close (descriptor);
}

} // namespace

juce::String makeLogFileName (const juce::String& productName, const juce::String& wrapperTypeName)
{
    return productName + " Log " + wrapperTypeName + ".txt";
}

LogFile::LogFile (const juce::File& fileToUse, const juce::String& welcome)
    : file (fileToUse)
{
    (void) file.getParentDirectory().createDirectory();
    cutWhenLong (file);
    logMessage (juce::String (entryEnd) + juce::String::repeatedString ("*", asterisks) + entryEnd + welcome + entryEnd
                + "Log started: " + juce::Time::getCurrentTime().toString (true, true) + entryEnd);
}

void LogFile::logMessage (const juce::String& message)
{
    const int descriptor = openLog (file, O_WRONLY | O_APPEND);

    if (descriptor < 0)
        return;

    // One write, so that an entry never meets another's: appends of other processes go before or
    // after it, never into it.
    const std::string entry = message.toStdString() + entryEnd;
    lockFile (descriptor, LOCK_SH);
    (void) writeEveryByte (descriptor, entry.data(), entry.size());
    lockFile (descriptor, LOCK_UN);
    ::close (descriptor);
}

std::unique_ptr<LogFile> openLogFile (const juce::File& folder, const juce::String& productName,
                                      const juce::String& version, const juce::String& wrapperTypeName,
                                      int instanceNumber)
{
    const auto welcome =
        productName + " " + version + " - " + wrapperTypeName + " (" + juce::String (instanceNumber) + ") 64-bit";

    return std::make_unique<LogFile> (folder.getChildFile (makeLogFileName (productName, wrapperTypeName)), welcome);
}
