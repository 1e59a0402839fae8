/*
 * Runs a plug-in scan along one of two paths that share the screening, the staging folder, the
 * console lines and finish(). With an executable path, startScan() starts the thread, and run()
 * launches one child after another until takeNextEntry() has nothing left. Without one, the timer
 * examines an entry per tick in this process. Marker files in the staging folder carry the state
 * between the processes, while `attempted` remembers what this scan has handed out. Results reach
 * the cache when finish() swaps the folders, and it must come last because it gives the backlog to
 * the consumer.
 */
#include "rack/scanner/PluginScanner.h"

#include "model/FolderWalk.h"
#include "model/SafeXml.h"
#include "model/UserFile.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/PluginExaminer.h"
#include "rack/scanner/ScannerChild.h"

#include <algorithm>

namespace
{
constexpr const char* scannerThreadName = "Plugin scanner thread";
constexpr const char* scanComplete = "Scan Complete!";
constexpr juce::int64 maxCacheFileBytes = 1024 * 1024; // a description file is a few hundred bytes

/** Why an examined entry failed: what the examination kept (the plug-in's or its library's last
    words), or else that the plug-in took the examining process down. */
juce::String describeFailure (const juce::File& folder, const juce::String& key)
{
    // A file that does not exist loads as an empty string, so a missing reason and a blank one
    // both lead to the second text.
    const auto reason = PluginScreening::getReasonFile (folder, key).loadFileAsString().trim();
    return reason.isNotEmpty() ? "could not be loaded: " + reason
                               : juce::String ("crashed the scan's process while it was made or played");
}

/** The plug-ins a cache folder describes: its format files that are not empty (an empty one
    marks a plug-in that failed). */
int countCachedPlugins (const juce::File& folder)
{
    FolderWalk::Request request;
    request.depth = FolderWalk::Depth::thisFolder;
    juce::StringArray patterns;

    for (const auto* format : PluginCache::hostedFormatNames)
        patterns.add (juce::String (format) + "_*" + PluginCache::fileExtension);

    request.wildcard = patterns.joinIntoString (";");
    int count = 0;

    for (const auto& file : FolderWalk::find (folder, request).files)
        count += file.getSize() > 0 ? 1 : 0;

    return count;
}
} // namespace

PluginScanner::PluginScanner()
    : PluginScanner (Options())
{
}

// The cache folder is taken from the member `options`, since scanOptions has been moved from by
// then. This relies on `options` being declared before `cacheFolder` in the class: members are
// initialised in declaration order.
PluginScanner::PluginScanner (Options scanOptions)
    : juce::Thread (scannerThreadName),
      options (std::move (scanOptions)),
      cacheFolder (options.cacheFolder != juce::File() ? options.cacheFolder : PluginCache::getFolder())
{
}

PluginScanner::~PluginScanner()
{
    // Ticks arrive on the message thread, which is also the one that runs this destructor, so none
    // can follow. The outcome is looked at after the thread has been stopped, because the thread
    // may still store its own in finish().
    stopTimer();
    signalThreadShouldExit();
    stopThread (stopTimeoutMs);

    // A thread that was asked to stop normally ends through finish() and has stored its outcome. A
    // fast scan has no such step: its ticks just cease, so the outcome is still `running` and its
    // staging folder is removed here.
    if (outcome.load() == Outcome::running)
    {
        getStagingFolder().deleteRecursively();
        outcome = Outcome::abandoned;
    }
}

juce::File PluginScanner::getStagingFolder() const
{
    return PluginCache::getStagingFolder (cacheFolder);
}

bool PluginScanner::isScanning() const
{
    // finish() stores the outcome before run() returns, so for a moment a safe scan can have its
    // final outcome while this is still true.
    return isThreadRunning() || isTimerRunning();
}

//==============================================================================
juce::String PluginScanner::startScan (const juce::String& path)
{
    // The outcome never goes back to idle, so a call after the scan has ended also does nothing
    // and returns the empty text. A new scan needs a new scanner.
    if (outcome.load() != Outcome::idle)
        return {};

    standalonePath = path;

    // Refused before the outcome changes, so the scanner stays idle and can be started again with
    // another path.
    if (path.isNotEmpty() && ! ScannerChild::isValidStandaloneExecutable (path))
        return "Invalid Executable";

    // Read before the thread starts, so that run() finds the options settled and only reads them.
    if (options.readUserFoldersFromSettings && options.userFolders.isEmpty())
        options.userFolders = PluginScreening::readUserFolders();

    // Must be set before the thread starts: a thread that finished quickly would otherwise have
    // its final outcome overwritten with `running`.
    outcome = Outcome::running;

    if (path.isNotEmpty())
    {
        startThread();
        return {};
    }

    // VST3 only: the LV2 format reads every bundle of the system when it is made, and one damaged
    // bundle takes down the process that reads it; only a safe scan's child reads them.
    fastFormats = std::make_unique<juce::AudioPluginFormatManager>();
    fastFormats->addFormat (new juce::VST3PluginFormat());

    // The caller still gets the empty text; the failure shows in the outcome and the console.
    if (! screenInto (*fastFormats, screeningList))
    {
        finish (Outcome::failed);
        return {};
    }

    // In lines the scan console shows whole, without scrolling sideways.
    const int kept = keepLv2Plugins();
    writeLine ("The fast scan examines the VST3 plug-ins only.");
    writeLine ("The LV2 plug-ins are those the last safe scan found (" + juce::String (kept) + " kept).");
    writeLine ("\"Scan (safe)\" finds the LV2 plug-ins.");

    startTimer (fastScanIntervalMs);
    return {};
}

// Must run after screenInto(), which empties the staging folder these files are copied into.
int PluginScanner::keepLv2Plugins()
{
    FolderWalk::Request request;
    request.depth = FolderWalk::Depth::thisFolder;
    // No file extension in the pattern, so markers are copied along with descriptions. An empty
    // marker carries over too, and the plug-in it stands for stays recorded as failed.
    request.wildcard = juce::String (PluginCache::lv2FormatName) + "_*";
    const auto staging = getStagingFolder();
    int kept = 0;

    for (const auto& file : FolderWalk::find (cacheFolder, request).files)
    {
        if (! file.copyFileTo (staging.getChildFile (file.getFileName())))
            continue;

        // The description files name the plug-ins (the others mark the examined entries).
        juce::String text, problem;

        juce::PluginDescription description;

        // Decides what is counted, not what is kept: the file is already copied. An empty marker
        // or a "Verified: ..." note yields no description, so it adds nothing to the number.
        if (PluginCache::isVerified (file) && UserFile::readText (file, maxCacheFileBytes, text, problem))
            if (const auto xml = SafeXml::parse (text, problem, SafeXml::TextAfterDocument::refused);
                xml != nullptr && description.loadFromXml (*xml))
            {
                description = PluginCache::decodeTexts (description);
                writeLine ("Kept: " + description.pluginFormatName + " " + description.name);
                ++kept;
            }
    }

    return kept;
}

bool PluginScanner::screenInto (juce::AudioPluginFormatManager& formats, PluginScreening::List& list)
{
    list.clear();
    const auto staging = getStagingFolder();

    // Starting from an empty folder matters: takeNextEntry() would take a marker left by an
    // earlier scan as proof that its entry has been examined.
    if (! staging.deleteRecursively() || ! staging.createDirectory().wasOk())
    {
        writeLine ("Error: Could not create " + staging.getFullPathName());
        return false;
    }

    const auto searchPath =
        PluginScreening::makeSearchPath (formats, options.userFolders, options.includeStandardFolders);
    juce::StringArray refused;
    list = PluginScreening::screen (formats, searchPath, &refused);

    for (const auto& reason : refused)
        writeLine ("Skipped: " + reason);

    // Filtered before the file is written, because a child is given nothing but the staging folder
    // and cannot ask acceptIdentifier itself.
    keepAccepted (list);

    if (! PluginScreening::writeScreeningFile (staging, list)
        || ! PluginScreening::writeSearchPathFile (staging, searchPath))
    {
        writeLine ("Could not write to screening file");
        list.clear();
        return false;
    }

    return true;
}

void PluginScanner::keepAccepted (PluginScreening::List& list) const
{
    if (options.acceptIdentifier)
        list.erase (
            std::remove_if (list.begin(), list.end(),
                            [this] (const auto& entry) { return ! options.acceptIdentifier (entry.identifier); }),
            list.end());
}

bool PluginScanner::screenLv2InChild (PluginScreening::List& list)
{
    const auto staging = getStagingFolder();
    juce::ChildProcess child;

    // Without its listing the scan knows no LV2 plug-in: the cache keeps those it has.
    if (! startChild (child, { standalonePath, ScannerChild::screenLv2Argument, staging.getFullPathName() }))
    {
        keepLastLv2Listing ("the listing could not be started (" + standalonePath + ")");
        return true;
    }

    // `waited` adds up polls and is not a clock. It is still 0 after the first 50 ms, so with the
    // default time-out of 25000 the child is killed at the 501st look, after about 25050 ms.
    for (int waited = 0; ! child.waitForProcessToFinish (pollIntervalMs); waited += pollIntervalMs)
    {
        flushBacklog();

        if (threadShouldExit() || waited >= options.childTimeoutMs)
        {
            child.kill();
            child.waitForProcessToFinish (stopTimeoutMs);
            break;
        }
    }

    // False here does not mean failed: run() checks the same stop request and ends the scan as
    // abandoned.
    if (threadShouldExit())
        return false;

    juce::StringArray refused;

    const auto progress = staging.getChildFile (PluginScreening::lv2ProgressFileName);

    // The child's exit code is not consulted. Whether the listing worked is judged by what it left
    // in the staging folder, however the child ended.
    if (! PluginScreening::addLv2Screening (list, staging, &refused))
    {
        // The LV2 entries of the last scan stay as they were; the rest of the scan goes on.
        juce::StringArray read;
        // The last line names the bundle being read when the child ended: with lines A and B, B is
        // reported. A missing file gives no lines and the general text.
        read.addLines (progress.loadFileAsString());
        read.removeEmptyStrings();
        const auto where = read.isEmpty() ? juce::String ("the listing did not finish")
                                          : "the listing ended while it read the bundle " + read[read.size() - 1];
        progress.deleteFile();
        keepLastLv2Listing (where);
        return true;
    }

    // Removed on success as on failure, since the staging folder becomes the cache.
    progress.deleteFile();

    for (const auto& reason : refused)
        writeLine ("Skipped: " + reason);

    keepAccepted (list);

    // Replaces the file screenInto() wrote, now with the entries of both formats, for the
    // examining children.
    if (! PluginScreening::writeScreeningFile (staging, list))
    {
        writeLine ("Could not write to screening file");
        return false;
    }

    return true;
}

void PluginScanner::keepLastLv2Listing (const juce::String& reason)
{
    writeLine ("Error: the LV2 plug-ins could not be listed: " + reason);
    // Read by finish(), which still swaps the folders but turns `complete` into `incomplete`.
    lv2ListingFailed = true;
    writeLine ("LV2 plug-ins: " + juce::String (keepLv2Plugins()) + " kept from the last scan");
}

bool PluginScanner::startChild (juce::ChildProcess& child, const juce::StringArray& arguments) const
{
    // Stream flags of 0 capture none of the child's output, so no pipe has to be emptied while the
    // scan waits.
    return options.startChild ? options.startChild (child, arguments) : child.start (arguments, 0);
}

std::optional<PluginScreening::Entry> PluginScanner::takeNextEntry (const PluginScreening::List& list)
{
    const auto staging = getStagingFolder();

    for (const auto& entry : list)
    {
        // Both tests are needed. The marker covers entries a child examined on its own;
        // `attempted` covers an entry whose marker could not be created, which would otherwise be
        // returned forever. Keys that differ only in case count as one entry.
        if (attempted.count (entry.key.toLowerCase()) != 0
            || PluginScreening::getMarkerFile (staging, entry.key).existsAsFile())
            continue;

        attempted.insert (entry.key.toLowerCase());
        return entry;
    }

    return std::nullopt;
}

void PluginScanner::finish (Outcome result)
{
    // A list that holds fewer plug-ins than the one it replaces is said to be so.
    if (result == Outcome::complete)
    {
        // Both counts are taken before the swap, after which the old list is gone. The warning
        // does not hold the swap back: 12 found against 15 before still replaces the cache.
        const auto found = countCachedPlugins (getStagingFolder());
        const auto before = countCachedPlugins (cacheFolder);

        if (found < before)
            writeLine ("Warning: the new plug-in list holds " + juce::String (found)
                       + " plug-ins; the one it replaces held " + juce::String (before));
    }

    // What a child that crashed or was killed left in its temporary directory never reaches the cache.
    getStagingFolder().getChildFile (ScannerChild::temporaryFolderName).deleteRecursively (false);

    if (result == Outcome::complete && ! PluginCache::replaceWithStaging (cacheFolder, getStagingFolder()))
    {
        writeLine ("Error: Could not replace " + cacheFolder.getFullPathName());
        result = Outcome::failed;
    }

    // Tested after the swap, so a failed replacement also clears the staging folder, and an
    // incomplete scan has already put its results in the cache.
    if (result != Outcome::complete)
        getStagingFolder().deleteRecursively();
    else if (lv2ListingFailed)
        result = Outcome::incomplete;

    switch (result)
    {
        case Outcome::complete:
            writeLine (scanComplete);
            break;
        case Outcome::incomplete:
            writeLine ("Scan incomplete: the LV2 plug-ins could not be listed; those of the last scan are kept");
            break;
        case Outcome::idle:
        case Outcome::running:
        case Outcome::failed:
        case Outcome::abandoned:
            writeLine ("Scan failed: the plug-in list is as it was");
            break;
    }

    outcome = result;
    // Set after the last writeLine(): from this store on, the producer must not touch the backlog.
    finished = true; // the backlog is the consumer's from here on
}

//==============================================================================
void PluginScanner::run()
{
    if (standalonePath.isEmpty())
        return;

    // VST3 here; the LV2 bundles of the whole system (any of which may be damaged) are read by a
    // child.
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    PluginScreening::List list;

    // Either step returns false for a stop request as well as for an error, so the request itself
    // decides which outcome is reported.
    if (! screenInto (formats, list) || ! screenLv2InChild (list))
    {
        finish (threadShouldExit() ? Outcome::abandoned : Outcome::failed);
        return;
    }

    // Ends because each round adds a key to `attempted`, whatever the child did.
    while (auto entry = takeNextEntry (list))
    {
        const auto ran = threadShouldExit() ? ChildRun::stopped : examineInChild (*entry, list);

        if (ran != ChildRun::examined)
        {
            finish (ran == ChildRun::stopped ? Outcome::abandoned : Outcome::failed);
            return;
        }
    }

    finish (threadShouldExit() ? Outcome::abandoned : Outcome::complete);
}

PluginScanner::ChildRun PluginScanner::examineInChild (const PluginScreening::Entry& first,
                                                       const PluginScreening::List& list)
{
    const auto staging = getStagingFolder();

    // The entries this child may examine, in the order it takes them: the first, then every later
    // one still without a marker.
    std::vector<PluginScreening::Entry> pending { first };

    // A snapshot from before the child starts, so that a marker found later can be credited to
    // this child. The first entry is not added twice, as takeNextEntry() has already put it in
    // `attempted`.
    for (const auto& entry : list)
        if (attempted.count (entry.key.toLowerCase()) == 0
            && ! PluginScreening::getMarkerFile (staging, entry.key).existsAsFile())
            pending.push_back (entry);

    writeLine ("Scanning: " + first.identifier);

    juce::ChildProcess child;
    bool stopped = false;
    bool killed = false;

    // Not the plug-in's failure: the scan cannot go on, and the cache stays as it was.
    if (! startChild (child, { standalonePath, ScannerChild::scanArgument, staging.getFullPathName() }))
    {
        writeLine ("... Error: could not start " + standalonePath);
        return ChildRun::notStarted;
    }

    int waited = 0;
    int nextProgress = options.progressIntervalMs;

    while (! child.waitForProcessToFinish (pollIntervalMs))
    {
        flushBacklog();
        waited += pollIntervalMs;

        if (threadShouldExit())
        {
            stopped = true;
            break;
        }

        if (waited >= options.childTimeoutMs)
        {
            killed = true;
            break;
        }

        // With the defaults, lines appear at 5, 10, 15 and 20 seconds. At 25 the time-out is
        // tested first and ends the wait.
        if (waited >= nextProgress)
        {
            writeLine ("... waiting for plugin to respond... (" + juce::String (nextProgress / 1000) + " seconds) ");
            nextProgress += options.progressIntervalMs;
        }
    }

    // Reached from both breaks. The wait after the kill lets the child be gone before its markers
    // are read.
    if (child.isRunning())
    {
        child.kill();
        child.waitForProcessToFinish (stopTimeoutMs);
    }

    if (stopped)
        return ChildRun::stopped;

    // What the child did: every pending entry that has its marker now was examined by it, in order;
    // the last of them is the one it was busy with when it was killed.
    std::vector<PluginScreening::Entry> done;

    for (const auto& entry : pending)
        if (PluginScreening::getMarkerFile (staging, entry.key).existsAsFile())
            done.push_back (entry);

    for (size_t i = 0; i < done.size(); ++i)
    {
        const auto& entry = done[i];
        attempted.insert (entry.key.toLowerCase());

        if (i > 0)
            writeLine ("Scanning: " + entry.identifier);

        // If B, C and D are pending and the child is killed with markers for B and C, C is the one
        // that did not respond. B is judged by its marker, and D goes to a later child.
        if (killed && i + 1 == done.size())
            writeLine ("... Error: " + entry.identifier + " did not respond. Are you sure it's correctly installed?");
        else if (! PluginCache::isVerified (PluginScreening::getMarkerFile (staging, entry.key)))
            writeLine ("... Error: " + entry.identifier + " " + describeFailure (staging, entry.key));
        else
            writeFound (entry);
    }

    // A child that never created the first marker leaves that entry failed, so the scan moves on.
    if (done.empty())
    {
        const auto marker = PluginScreening::getMarkerFile (staging, first.key);

        if (killed)
            writeLine ("... Error: " + first.identifier + " did not respond. Are you sure it's correctly installed?");

        writeLine ("Error: Couldnt find " + marker.getFullPathName());
        // `attempted` exists in this process only. The marker is what tells the next child, as
        // PluginExaminer::examine() returns at once when it finds one.
        marker.create();
    }

    return ChildRun::examined;
}

//==============================================================================
void PluginScanner::timerCallback()
{
    if (standalonePath.isNotEmpty() || fastFormats == nullptr)
        return;

    flushBacklog();

    const auto entry = takeNextEntry (screeningList);

    if (! entry.has_value())
    {
        // Stopped before finish(), so no further tick writes to a backlog that has passed to the
        // consumer.
        stopTimer();
        finish (Outcome::complete);
        return;
    }

    const auto marker = PluginScreening::getMarkerFile (getStagingFolder(), entry->key);
    writeLine ("Scanning: " + entry->identifier);
    writeLine ("Verifying: " + entry->identifier);

    // No keptInstances given, so each instance is deleted inside this call, in this process.
    const auto result = PluginExaminer::examine (*entry, getStagingFolder(), *fastFormats);

    // An entry already done would report 0 as well, but takeNextEntry() returns only entries
    // without a marker.
    if (result.numDescriptions == 0)
        writeLine ("... Error: " + entry->identifier + " " + describeFailure (getStagingFolder(), entry->key));
    else
        writeFound (*entry);

    if (! marker.existsAsFile())
        writeLine ("Error: Couldnt find " + marker.getFullPathName());
}

// Reads the staging folder, so it has to be called before finish() moves or deletes it.
void PluginScanner::writeFound (const PluginScreening::Entry& entry)
{
    for (const auto& description : PluginExaminer::readFound (entry, getStagingFolder()))
        writeLine ("Found: " + description.pluginFormatName + " " + description.name + ", "
                   + description.fileOrIdentifier);
}

//==============================================================================
void PluginScanner::writeLine (const juce::String& line)
{
    flushBacklog();

    // While older lines wait, a new one must queue behind them even if the ring has room again, or
    // it would overtake them.
    if (! backlog.empty() || ! consoleQueue.push (line))
        backlog.push_back (line);
}

void PluginScanner::flushBacklog()
{
    // A line leaves the backlog only once the ring has taken it, so a full ring loses nothing.
    while (! backlog.empty() && consoleQueue.push (backlog.front()))
        backlog.pop_front();
}

bool PluginScanner::popConsoleLine (juce::String& line)
{
    if (consoleQueue.pop (line))
        return true;

    // `finished` is tested first on purpose: until it is set the producer may be changing the
    // deque, and even empty() would be a data race.
    if (! finished.load() || backlog.empty())
        return false;

    line = backlog.front();
    backlog.pop_front();
    return true;
}
