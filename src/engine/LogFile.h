#pragma once

// The program's log: a file in the user folder, named from the product name, " Log ", the plug-in
// format's name and ".txt" ("Dunmerro Log VST3.txt"): one file per product and format, which every
// run and every instance appends to. Each instance's log appends its own header, whose welcome
// line names the instance's number; entries of instances open at once are interleaved entry by
// entry.
//
// When it is opened, a file longer than maxInitialLogBytes is first cut to its last
// maxInitialLogBytes bytes (from the first line break inside them; not at all when a zero byte
// comes first, or no line break), then a header is appended: an empty line, 58 asterisks, the
// welcome line ("Dunmerro 1.2.1 - VST3 (1) 64-bit") and "Log started: " with the local date and
// time ("10 Dec 2024 1:05:09am"). Every entry is its text followed by CR LF.
//
// Instances and processes share the file, so each entry reaches the file whole in one appending write, whatever else writes there; the cut
// takes the file's lock alone while every entry takes it shared, so that no entry is written into
// the part a cut is rewriting. The file is opened for each entry: one the user removed comes back.
//
// Any thread may write entries; instances' logs are opened and closed on the message thread.

#include <juce_core/juce_core.h>

#include <memory>

inline constexpr juce::int64 maxInitialLogBytes = 131072;

/** The log file's name for a product and a plug-in format. */
juce::String makeLogFileName (const juce::String& productName, const juce::String& wrapperTypeName);

class LogFile : public juce::Logger
{
public:
    /** Opens (creating when missing) the log file, cuts it when long, and appends the header with
        the welcome line. Any number of logs, in this process and others, may write one file. */
    LogFile (const juce::File& file, const juce::String& welcome);

    const juce::File& getLogFile() const noexcept { return file; }

    /** Appends message and CR LF in one write. Any thread. */
    void logMessage (const juce::String& message) override;

private:
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE (LogFile)
};

/** The log of a plug-in instance, in folder: the product's and format's file, headed with the
    instance's number. */
std::unique_ptr<LogFile> openLogFile (const juce::File& folder, const juce::String& productName,
                                      const juce::String& version, const juce::String& wrapperTypeName,
                                      int instanceNumber);
