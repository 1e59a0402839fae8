#pragma once

// The user's downloads folder as the desktop names it: what "xdg-user-dir DOWNLOAD" prints (the
// folder the user's user-dirs file gives, else the home folder). The program is started directly
// with its argument, never through a shell, and waited for at most waitMs; its answer counts only
// when it names an existing folder by an absolute path.
//
// Message thread (it starts and waits for a child process); fromOutput() is a pure function.

#include <juce_core/juce_core.h>

namespace DownloadsFolder
{
/** The program asked, and the folder it is asked for. */
inline constexpr const char* program = "xdg-user-dir";
inline constexpr const char* folderKey = "DOWNLOAD";

/** The longest the program may take; a slower one is ended and counts as no answer. */
inline constexpr int waitMs = 2000;

/** The downloads folder; a default juce::File when the program is missing, fails, takes too long
    or names no existing absolute folder. */
juce::File find();

/** The folder an answer of the program names: its first line (without the line end) when it is an
    absolute path to an existing folder; else a default juce::File. */
juce::File fromOutput (const juce::String& output);
} // namespace DownloadsFolder
