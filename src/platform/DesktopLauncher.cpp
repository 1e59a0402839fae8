#include "platform/DesktopLauncher.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace
{
constexpr const char* openerName = "xdg-open";

/** The opener's full path from PATH, or empty when it is not installed. */
std::string findOpener()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (folder.isEmpty())
            continue;

        const auto candidate = juce::File::createFileWithoutCheckingPath (folder).getChildFile (openerName);

        if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate.getFullPathName().toStdString();
    }

    return {};
}

/** Starts the opener with one argument, detached from this process (its grandchild, so no zombie
    is left behind) and with its standard streams on /dev/null. Everything the child needs is made
    before fork: after it only async-signal-safe calls run. */
bool startOpener (const std::string& argument)
{
    const auto opener = findOpener();

    if (opener.empty())
        return false;

    std::vector<char*> argv { const_cast<char*> (opener.c_str()), const_cast<char*> (argument.c_str()), nullptr };
    const int devNull = open ("/dev/null", O_RDWR | O_CLOEXEC);

    if (devNull < 0)
        return false;

    const auto child = fork();

    if (child == 0)
    {
        if (fork() == 0)
        {
            setsid();
            dup2 (devNull, STDIN_FILENO);
            dup2 (devNull, STDOUT_FILENO);
            dup2 (devNull, STDERR_FILENO);
            execve (argv[0], argv.data(), environ);
        }

        _exit (0);
    }

    close (devNull);

    if (child < 0)
        return false;

    int status = 0;

    while (waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    return true;
}

class SystemBackend : public DesktopLauncher::Backend
{
public:
    bool openWebPage (const juce::String& address) override { return startOpener (address.toStdString()); }

    bool openFolder (const juce::File& folder) override { return startOpener (folder.getFullPathName().toStdString()); }
};

SystemBackend systemBackend;
DesktopLauncher::Backend* currentBackend = &systemBackend;
} // namespace

namespace DesktopLauncher
{
bool isWebAddress (const juce::String& address)
{
    for (auto character : address)
        if (juce::CharacterFunctions::isWhitespace (character) || character < 0x20 || character == 0x7f)
            return false;

    const auto lower = address.toLowerCase();
    juce::String rest;

    if (lower.startsWith ("https://"))
        rest = address.substring (8);
    else if (lower.startsWith ("http://"))
        rest = address.substring (7);
    else
        return false;

    const auto host = rest.upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false)
                          .fromLastOccurrenceOf ("@", false, false)
                          .upToFirstOccurrenceOf (":", false, false);

    return host.isNotEmpty();
}

bool openWebPage (const juce::URL& url)
{
    const auto address = url.toString (true);
    return isWebAddress (address) && currentBackend->openWebPage (address);
}

bool revealInFileManager (const juce::File& fileOrFolder)
{
    if (fileOrFolder == juce::File() || ! fileOrFolder.exists())
        return false;

    return currentBackend->openFolder (fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory());
}

ScopedBackend::ScopedBackend (Backend& replacement)
    : previous (currentBackend)
{
    currentBackend = &replacement;
}

ScopedBackend::~ScopedBackend()
{
    currentBackend = previous;
}
} // namespace DesktopLauncher
