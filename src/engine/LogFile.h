#pragma once

// The program's log: a file in the user folder, named from the product name, " Log ", the plug-in
// format's name and ".txt" ("Dunmerro Log VST3.txt"). Each plug-in instance of a process writes a
// file of its own, so that two instances in one host never mix their lines: an instance takes the
// first place no other open instance of the process holds, and the file of place N after the first
// has " (N)" before ".txt" ("Dunmerro Log VST3 (2).txt" while two are open at once). An instance
// that goes frees its place for the next, so that a single instance (a host's first, once the
// instances it made only to ask about the plug-in have gone) writes the first file. Every run
// appends to the file of its place; the welcome line names the instance's own number.
//
// When it is opened, a file longer than maxInitialLogBytes is first cut to its last
// maxInitialLogBytes bytes (from the first line break inside them; not at all when a zero byte
// comes first, or no line break), then a header is appended: an empty line, 58 asterisks, the
// welcome line ("Dunmerro 1.2.1 - VST3 (1) 64-bit") and "Log started: " with the local date and
// time ("10 Dec 2024 1:05:09am"). Every entry is its text followed by CR LF.
//
// Processes that start at once share a file (the first instance of two hosts, or of two runs), so
// each entry reaches the file whole in one appending write, whatever else writes there; the cut
// takes the file's lock alone while every entry takes it shared, so that no entry is written into
// the part a cut is rewriting. The file is opened for each entry: one the user removed comes back.
//
// Any thread may write entries; instances' logs are opened and closed on the message thread (or
// any, under the places' own lock).

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

inline constexpr juce::int64 maxInitialLogBytes = 131072;

/** The log file's name at a place among the instances open at once (1 for the first). */
juce::String makeLogFileName (const juce::String& productName, const juce::String& wrapperTypeName, int place = 1);

class LogFile : public juce::Logger
{
public:
    /** Opens (creating when missing) the log file, cuts it when long, and appends the header with
        the welcome line; whenClosed runs when the log goes. Any number of logs, in this process
        and others, may write one file. */
    LogFile (const juce::File& file, const juce::String& welcome, std::function<void()> whenClosed = {});
    ~LogFile() override;

    const juce::File& getLogFile() const noexcept { return file; }

    /** Appends message and CR LF in one write. Any thread. */
    void logMessage (const juce::String& message) override;

private:
    juce::File file;
    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE (LogFile)
};

/** The log of a plug-in instance, in folder, at the first place no open instance's log of this
    process holds; the place is free again when the log goes. */
std::unique_ptr<LogFile> openLogFile (const juce::File& folder, const juce::String& productName,
                                      const juce::String& version, const juce::String& wrapperTypeName,
                                      int instanceNumber);
