#pragma once

// The program's log: one file per product and plug-in format in the user folder, named from the
// product name, " Log ", the plug-in format's name and ".txt", shared by every run and instance.
// When it is opened, a file longer than maxInitialLogBytes is first cut to its last
// maxInitialLogBytes bytes (from the first line break inside them), then a header is appended:
// an empty line, 58 asterisks, the welcome line ("Dunmerro 1.2.1 - VST3 (1) 64-bit") and
// "Log started: " with the local date and time ("10 Dec 2024 1:05:09am"). Every entry is its text
// followed by CR LF, appended under the logger's lock with the file opened and closed for it.
//
// Any thread may write entries.

#include <juce_core/juce_core.h>

#include <memory>

inline constexpr juce::int64 maxInitialLogBytes = 131072;

/** The log file's name. */
juce::String makeLogFileName (const juce::String& productName, const juce::String& wrapperTypeName);

/** Opens (creating when missing) the log in folder and writes its header. */
std::unique_ptr<juce::FileLogger> openLogFile (const juce::File& folder, const juce::String& productName,
                                               const juce::String& version, const juce::String& wrapperTypeName,
                                               int instanceNumber);
