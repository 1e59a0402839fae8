#pragma once

// Scans the hosted plug-ins (VST3 and LV2) into the plug-in cache, in one of two modes:
//  - safe scan: the scanner's thread screens the search path (VST3 itself, LV2 through a child
//    started with "screen-lv2", so that no LV2 bundle is read in this process) and then starts the standalone
//    edition as a child process with "scan" until every plug-in is examined (a child examines the
//    next plug-in and, within a short time budget, the ones after it), waits for each and kills a
//    child that has not finished within the time-out, so a plug-in that crashes or hangs cannot take
//    the host down;
//  - fast scan: one VST3 plug-in per tick of a timer, examined inside this process on the message
//    thread (a plug-in that crashes takes the host with it); it reads no LV2 bundle and keeps the
//    LV2 plug-ins of the cache as the last safe scan found them, and says so in the console.
// A safe scan whose LV2 listing fails (a damaged bundle ends the listing child, or the child
// cannot be started at all) says why, keeps the LV2 plug-ins of the cache and ends "incomplete":
// no scan loses a format's entries because that format could not be listed. A scan whose
// examining child cannot be started fails and leaves the cache as it was: a plug-in is marked
// failed only for what its examination did, never because no process could be made for it.
// Both write into the cache's staging folder and replace the cache with it only when the scan has
// finished: a scan that is stopped (the scanner deleted) leaves the cache of the last complete scan
// usable. Every wait has a time-out, every loop an end: each entry is examined at most once per
// scan, and the thread leaves between entries and while it waits as soon as it is asked to.
//
// The console names a plug-in by its file (VST3) or URI (LV2) while it is examined ("Scanning: "),
// and once it is verified by its format and name ("Found: " + format + " " + name + ", " + file or
// URI, as the cache's plug-ins kept by a fast scan are named "Kept: " + format + " " + name), a line
// for each plug-in the file holds.
//
// Progress lines go through a StringFifo with one producer (the scanner's thread, or the timer on
// the message thread) and one consumer (popConsoleLine(), the browser's timer on the message
// thread). When the ring is full the producer keeps the line in a backlog of its own and pushes it
// later; the consumer takes what is left in the backlog once the scan has finished. Nothing is
// lost and neither side ever takes the other's part.
//
// Threads: construction, startScan(), popConsoleLine(), the state queries and destruction on the
// message thread.

#include "model/StringFifo.h"
#include "rack/scanner/PluginScreening.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <set>

class PluginScanner : private juce::Thread,
                      private juce::Timer
{
public:
    /** The console ring's slots (it holds one line fewer). */
    static constexpr int consoleSlots = 10;
    static constexpr std::size_t consoleLineBytes = 256;

    /** The fast scan's tick. */
    static constexpr int fastScanIntervalMs = 400;

    /** How often the safe scan looks at its child and at a request to stop. */
    static constexpr int pollIntervalMs = 50;

    /** The longest the destructor waits for the thread to leave. */
    static constexpr int stopTimeoutMs = 30000;

    struct Options
    {
        /** The cache to scan into; empty: PluginCache::getFolder(). */
        juce::File cacheFolder;

        /** The user's plug-in folders; empty: read from the settings file when the scan starts. */
        juce::StringArray userFolders;
        bool readUserFoldersFromSettings = true;

        /** Whether the formats' standard folders are searched. */
        bool includeStandardFolders = true;

        /** When set, only the identifiers it accepts are screened (the LV2 format lists every
            plug-in its world knows, whatever the folders). */
        std::function<bool (const juce::String& identifier)> acceptIdentifier;

        /** A child that has not finished after this long is killed; a progress line is written
            after every progress interval it keeps the scanner waiting. */
        int childTimeoutMs = 25000;
        int progressIntervalMs = 5000;

        /** Starts a child with these arguments (the standalone edition first); empty: JUCE's
            ChildProcess::start. A start can fail when the system makes no more processes or
            pipes; the tests stand in a start that fails. */
        std::function<bool (juce::ChildProcess& child, const juce::StringArray& arguments)> startChild;
    };

    /** How the last scan ended. */
    enum class Outcome
    {
        idle,       // never started
        running,    // screening or examining
        complete,   // finished; the cache holds its results
        incomplete, // finished, but the LV2 plug-ins could not be listed: the cache holds the
                    // scan's VST3 results and the LV2 entries of the cache it replaced
        failed,     // could not run (no staging folder, no screening file, no child); the cache is unchanged
        abandoned   // stopped before the end; the cache is unchanged
    };

    PluginScanner();
    explicit PluginScanner (Options options);

    /** Stops the timer, then the thread (killing a running child); an unfinished scan is
        abandoned and its staging folder removed. */
    ~PluginScanner() override;

    /** Starts a safe scan with the standalone edition at standalonePath, or a fast scan when the
        path is empty. "Invalid Executable" (nothing started) when the path is not empty and the
        executable does not answer as the standalone edition; the empty text otherwise. A scanner
        runs one scan; a second call while it runs changes nothing. */
    juce::String startScan (const juce::String& standalonePath);

    /** True while the scan's thread or timer runs. */
    bool isScanning() const;

    Outcome getOutcome() const noexcept { return outcome.load(); }

    /** The next progress line, in the order written; false when there is none now. Consumer. */
    bool popConsoleLine (juce::String& line);

    /** The folder the scan writes into until it has finished. */
    juce::File getStagingFolder() const;
    juce::File getCacheFolder() const { return cacheFolder; }

private:
    void run() override;
    void timerCallback() override;

    /** Producer: writes a line, keeping it in the backlog while the ring is full. */
    void writeLine (const juce::String& line);

    /** Producer: a line "Found: " + format + " " + name + ", " + file or URI for each plug-in the
        entry's examination wrote into the staging folder. */
    void writeFound (const PluginScreening::Entry& entry);
    void flushBacklog();

    /** Clears the staging folder, screens the search path into it; false when it cannot. */
    bool screenInto (juce::AudioPluginFormatManager& formats, PluginScreening::List& list);

    /** Adds the LV2 plug-ins a child lists ("screen-lv2") to the screening: a child that fails
        (a damaged bundle it crashed on, with the bundle it was reading) or cannot be started is
        said, and the scan keeps the LV2 entries of the cache it replaces and ends incomplete.
        False when the scan was asked to stop or the screening file cannot be written. */
    bool screenLv2InChild (PluginScreening::List& list);

    /** The LV2 listing failed for this reason: says so and keeps the cache's LV2 plug-ins. */
    void keepLastLv2Listing (const juce::String& reason);

    bool startChild (juce::ChildProcess& child, const juce::StringArray& arguments) const;

    /** Drops the entries the options do not accept. */
    void keepAccepted (PluginScreening::List& list) const;

    /** Copies the cache's LV2 files into the staging folder, a line for each plug-in; how many
        plug-ins they describe. */
    int keepLv2Plugins();

    /** The next entry without a marker that this scan has not tried yet. */
    std::optional<PluginScreening::Entry> takeNextEntry (const PluginScreening::List& list);

    enum class ChildRun
    {
        examined,  // the child ran (and may have failed or been killed: its entries say so)
        stopped,   // the scan was asked to stop
        notStarted // no child could be started
    };

    /** Runs one child, which examines the entry and, within its time budget, the entries after
        it. */
    ChildRun examineInChild (const PluginScreening::Entry& first, const PluginScreening::List& list);

    void finish (Outcome result);

    Options options;
    juce::File cacheFolder;
    juce::String standalonePath;

    StringFifo consoleQueue { consoleSlots, consoleLineBytes };
    std::deque<juce::String> backlog; // the producer's until `finished`, then the consumer's
    std::atomic<bool> finished { false };
    std::atomic<Outcome> outcome { Outcome::idle };

    // The producer's (the thread, or the fast scan's timer).
    std::set<juce::String> attempted;
    bool lv2ListingFailed = false;

    // The fast scan's (message thread).
    std::unique_ptr<juce::AudioPluginFormatManager> fastFormats;
    PluginScreening::List screeningList;

    JUCE_DECLARE_NON_COPYABLE (PluginScanner)
};
