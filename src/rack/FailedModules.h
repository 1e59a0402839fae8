#pragma once

// The native module files (and MIDI machine scripts) that failed, kept across runs so that one bad
// module cannot take the program down, or hang it, at every start. A module counts as failed when its code faulted (the library was
// quarantined) or when the program ended while the module was being loaded: a load is recorded
// before the library is opened and the record is removed once the load has returned, so a record
// still there at the next start names the module that took the program with it.
//
// Records name a file by its full path, size and modification time: a module that is replaced or
// rebuilt is tried again. The list lives in one small text file (one record a line: state, size,
// time, path, reason, separated by tabs; a path keeps every character, its backslashes, tabs and
// line ends written as \\, \t, \r and \n) that is read afresh for each question and rewritten for
// each change; lines that do not parse are dropped.
//
// Message thread.

#include <juce_core/juce_core.h>

#include <string>

class FailedModules
{
public:
    /** The list kept in that file (made when first needed). */
    explicit FailedModules (juce::File listFile);

    /** The file of the list in a modules folder (hidden, so never listed as a module). */
    static juce::File listFileIn (const juce::File& modulesFolder);

    /** Why the module failed before, or empty when it did not (or has changed since). */
    juce::String reasonFor (const juce::File& module) const;

    /** Records that the module is about to be loaded. */
    void beginLoad (const juce::File& module);

    /** The load has returned: a fault recorded as the failure, anything else clears the record. */
    void endLoad (const juce::File& module, const juce::String& fault);

    /** Records a failure outright. */
    void markFailed (const juce::File& module, const juce::String& reason);

    /** What a module that failed before is refused with: "Name.so failed before (reason) and is
        not loaded again until it changes". */
    static juce::String describeRefusal (const juce::File& module, const juce::String& reason);

    /** The reason given for a module during whose load the program ended. */
    static constexpr const char* endedWhileLoading = "the program ended while it was being loaded";

    /** The reason given for a module whose code faulted or ended the program while it ran. */
    static constexpr const char* crashedWhileRunning = "it crashed while it was running";

    /** The file the fault handler appends to, beside the list in a modules folder. */
    static juce::File crashFileIn (const juce::File& modulesFolder);

    /** A descriptor open for appending to the crash file of that folder, opened once per folder
        and kept open for the rest of the run; -1 when it is no regular file or cannot be opened. */
    static int openCrashRecord (const juce::File& modulesFolder);

    /** The line the fault handler appends for the module (as it is now), with its line end. */
    static std::string crashLineFor (const juce::File& module);

private:
    struct Record
    {
        bool loading = false;
        juce::int64 size = 0;
        juce::int64 time = 0;
        juce::String path;
        juce::String reason;
    };

    juce::Array<Record> read() const;
    static void readRecords (const juce::File& from, juce::Array<Record>& records);
    void write (const juce::Array<Record>& records) const;
    static Record recordOf (const juce::File& module);
    static juce::String lineOf (const Record& record);
    void replace (const juce::File& module, const Record* with);

    juce::File file;
};
