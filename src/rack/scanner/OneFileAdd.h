#pragma once

// "Scan one file" from the program's side: the plug-ins of one file or folder the user chose,
// written into the plug-in cache beside what the last scan found. A VST3 bundle (or its module
// file), or an LV2 bundle given by its folder or by any file inside it (its "manifest.ttl", its
// library), is examined by the standalone edition started as a child (SinglePluginFile: no
// plug-in is ever made in the program), whose descriptions are then copied into the cache. An LV2
// bundle's plug-in that the plug-in folders hold already (the bundle is a copy of an installed
// one) is not taken from the bundle: it keeps the cache's entry, or, when the cache has none, gets
// one that names no bundle (it is made from the plug-in folders).
//
// Nothing waits: start() does what needs no child and starts the child, update() looks at the
// child and returns at once, so the message thread watches the add on its timer and the program
// answers throughout. A child that has not ended after the time-out is killed.
//
// What was not added is said, a line per plug-in or one for the chosen file ("NAME: why"): in the
// child's words (the manifest that could not be read, the missing library, the loader's reason),
// or in the program's when the child did not end its work: "it crashed while it was being made
// (SIGSEGV)", "it did not answer within 25 s".
//
// The program's own plug-ins, of either edition, are refused before the child starts, by the name
// of the chosen file or its bundle (PluginScreening::findOwnEdition), and by the bundle's binaries
// (a renamed copy: PluginScreening::findOwnEditionOfBinaries); the child refuses an LV2 plug-in by
// its URI before it makes it, and the program leaves out a description that names one.
//
// The child writes into a temporary folder of this add's own, so adds running at once (two
// instances) each keep what their child found; the folder goes with the add.
//
// Threads: one add on one thread at a time (the message thread, or a test's).

#include "platform/FileLock.h"
#include "platform/WatchedProcess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

class OneFileAdd
{
public:
    struct Request
    {
        juce::File chosen;
        juce::File cacheFolder;
        juce::String standalonePath; // the child; none: nothing is examined
        int timeoutMs;               // the longest the child may take (SinglePluginFile::childTimeoutMs)
    };

    struct Result
    {
        juce::Array<juce::PluginDescription> added;
        juce::StringArray refused;      // "NAME: why"
        juce::StringArray alreadyKnown; // identifiers of an LV2 bundle's plug-ins that kept their entries
    };

    /** How often a waiting caller asks update(). */
    static constexpr int pollIntervalMs = 50;

    /** The child writes into a folder of the temporary directory named this and six characters of
        its own, held while the add runs. Starting an add removes those nobody holds: the folders
        of programs that ended while their add ran. */
    static constexpr const char* writtenPrefix = "pelvanore-described-";

    explicit OneFileAdd (Request request);

    /** A child still running is killed; the add's temporary folder goes. */
    ~OneFileAdd();

    /** Refuses what needs no child (the program's own plug-ins, a file no format reads) and starts
        the child for the rest; once. */
    void start();

    /** True once the add has ended (its result is then complete): the child ended, or was killed
        at the time-out, and what it found is in the cache. Returns at once. */
    bool update();

    bool hasEnded() const noexcept { return ended; }
    const Result& getResult() const noexcept { return result; }

    /** The bundle (or file) the add examines: the VST3 or LV2 bundle the chosen path lies in. */
    const juce::File& getExamined() const noexcept { return examined; }

    /** "25 s": a time limit as the refusal of a child that did not answer gives it. */
    static juce::String describeTimeLimit (int timeoutMs);

private:
    void refuse (const juce::String& what, const juce::String& why);
    void end();
    void collect();
    juce::String describeUnfinishedChild() const;

    const Request request;
    std::optional<juce::File> lv2Bundle;
    juce::File examined;
    juce::File written; // the child's folder
    std::unique_ptr<FileLock> writtenHold;
    WatchedProcess child;
    juce::uint32 childStarted = 0;
    bool started = false;
    bool timedOut = false;
    bool ended = false;
    Result result;

    JUCE_DECLARE_NON_COPYABLE (OneFileAdd)
};
