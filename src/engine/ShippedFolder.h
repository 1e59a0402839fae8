#pragma once

// One writer at a time of a folder the program ships files into (the preset patches, the example
// MIDI machines): it holds the folder's lock (a FileLock on the folder itself) from before the
// record of shipped files (ShippedFiles) is read until the record is written back whole
// (WholeFile). Instances that start at the same time then write the folder one after the other,
// each reading what the ones before it wrote, and none writes its older record over theirs.
//
// A writer waits for the lock up to lockTimeoutMs (a folder's writer holds it for the time it
// takes to write a few files); one that still cannot have it writes nothing now. A file system
// that takes no locks at all is written without one, as if alone.
//
// Message thread.

#include "model/ShippedFiles.h"
#include "platform/FileLock.h"

class ShippedFolder
{
public:
    static constexpr int lockTimeoutMs = 20000;

    /** Makes the folder when missing, takes its lock and reads its record. */
    explicit ShippedFolder (const juce::File& folder, int timeoutMs = lockTimeoutMs);

    /** False when another writer kept the folder for the whole time-out: nothing may be written. */
    bool mayWrite() const noexcept { return writable; }

    ShippedFiles& getRecord() noexcept { return record; }

    /** Writes the record back whole when it changed; false when it cannot be written (or the
        folder was not this writer's). */
    bool save();

private:
    FileLock lock;
    const bool writable;
    ShippedFiles record;

    JUCE_DECLARE_NON_COPYABLE (ShippedFolder)
};
