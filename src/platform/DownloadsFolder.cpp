#include "platform/DownloadsFolder.h"

namespace DownloadsFolder
{
juce::File find()
{
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { program, folderKey }, juce::ChildProcess::wantStdOut))
        return {};

    // The answer is one short line, which fits the pipe: the program ends before it is read, and
    // one that does not end in time (or floods the pipe) is ended unread.
    if (! process.waitForProcessToFinish (waitMs))
    {
        process.kill();
        return {};
    }

    return process.getExitCode() == 0 ? fromOutput (process.readAllProcessOutput()) : juce::File();
}

juce::File fromOutput (const juce::String& output)
{
    const auto path = output.upToFirstOccurrenceOf ("\n", false, false);

    if (! juce::File::isAbsolutePath (path) || ! path.startsWithChar ('/') || path.containsChar ('\r'))
        return {};

    const juce::File folder (path);
    return folder.isDirectory() ? folder : juce::File();
}
} // namespace DownloadsFolder
