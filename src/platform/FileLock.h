#pragma once

// An advisory lock on a file that other processes (and other FileLocks of this process) respect:
// flock(2) on the file, made when missing. The lock belongs to the object that took it and ends
// when it is released, when the object goes, or when its process ends in any way (a crash or a
// SIGKILL included), so a lock that can be taken means nobody alive holds it. A lock taken is on
// the file the path leads to at that moment: one whose file another holder removed between the
// open and the lock is let go, and the file in its place (made again when that is allowed) is
// locked instead.
//
// The file may be a folder: the folder itself is locked (through a read-only descriptor), and no
// lock file is left in it.
//
// A lock is exclusive, or shared: any number of shared holders keep an exclusive one out (the
// views of LV2 bundles are held shared by each process that uses them, and removed by whoever can
// lock them exclusively).
//
// The settings use one to keep overlapping instances from writing the settings file at once, a
// start-up patch load holds one on its marker file while the load runs, a sample-bank install
// holds them on its download and its staging folder (DownloadLeftovers), and the writers of the
// files the program ships hold one on their folder.
//
// Any thread; one object is used by one thread at a time.

#include <juce_core/juce_core.h>

class FileLock
{
public:
    enum class Kind
    {
        exclusive,
        shared
    };

    /** With createWhenMissing false, a missing file is never made: the lock cannot be taken. */
    explicit FileLock (const juce::File& file, bool createWhenMissing = true, Kind kind = Kind::exclusive);
    ~FileLock();

    /** Takes the lock, waiting up to timeoutMs for another holder to let go; false when it could
        not be taken in that time, or at once when the file cannot be opened or its file system
        takes no such lock (isHeldElsewhere() tells the cases apart). */
    bool lock (int timeoutMs);

    /** Takes the lock only when nobody holds it; never waits (beyond opening the file again when
        it went while it was being locked). */
    bool tryLock();

    /** True when the last attempt to take the lock failed because another holder had it. */
    bool isHeldElsewhere() const noexcept { return heldElsewhere; }

    void unlock();

    bool isLocked() const noexcept { return locked; }
    const juce::File& getFile() const noexcept { return file; }

    /** True while the lock is held and the file's path still leads to the file it is held on:
        nobody removed the file (or its folder) and made another in its place. */
    bool isOnItsFile() const;

private:
    bool open();
    bool takeOnHandle();

    const juce::File file;
    const bool createWhenMissing;
    const Kind kind;
    int handle = -1;
    bool locked = false;
    bool heldElsewhere = false;

    JUCE_DECLARE_NON_COPYABLE (FileLock)
};
