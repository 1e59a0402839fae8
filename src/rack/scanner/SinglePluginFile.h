#pragma once

// "Scan one file", the child's side: the standalone edition started as a child examines the chosen
// bundle (OneFileAdd is the program's side, which starts it, waits for it on no thread and reads
// what it found). Every plug-in is made in the child, never in the program, so that one that
// crashes or hangs while it is made costs the child alone:
//  - "describe-vst3" BUNDLE FOLDER: the plug-ins JUCE's VST3 format finds in the VST3 bundle, each
//    made once (PluginExaminer); a VST3 plug-in is made from its file, wherever that lies;
//  - "describe-lv2" BUNDLE FOLDER: every plug-in the LV2 bundle's manifest declares, each described
//    by JUCE's LV2 format (which names LV2 plug-ins by URI) and made once; that format reads every
//    LV2 bundle of the system when it is made, and one damaged bundle takes down the process that
//    reads it.
// The child writes a description file into FOLDER for each plug-in made, names the plug-in it
// begins to examine in examiningFileName (so that the program can name the one that crashed or
// hung), and lists the plug-ins it refused, with why, in refusedFileName once it has ended its
// work: a FOLDER without that list is the work of a child that did not end it.
//
// The program's own plug-ins, of either edition, are never made: by the name of the bundle, by an
// LV2 plug-in's URI and by the bundle's binaries (PluginScreening::findOwnEditionOfBinaries), all
// before anything loads them.
//
// An LV2 bundle may lie outside every folder the LV2 format searches: its new plug-ins' cache files
// name the bundle (PluginCache::bundleAttribute), and whatever makes them later hands the format a
// view of the bundle that declares them alone (Lv2BundleLinks), as the child does here.
//
// The child's main thread, which it makes JUCE's message thread (JUCE's plug-in formats are used
// from one thread at a time); writeDescriptions() and addToCache() on any thread.

#include <juce_audio_processors/juce_audio_processors.h>

namespace SinglePluginFile
{
/** Writes each description into a cache file of its own in the folder (made when missing), as
    PluginCache::findDescriptionFile() finds it; the number written, whose descriptions go into
    written when it is given. */
int writeDescriptions (const juce::Array<juce::PluginDescription>& descriptions, const juce::File& folder,
                       juce::Array<juce::PluginDescription>* written = nullptr);

/** The longest the child examining a bundle may take before it is killed. */
inline constexpr int childTimeoutMs = 25000;

/** The file in which the child lists the plug-ins it refused, a line each: the identifier, a tab,
    and why. Written once the child has ended its work. */
inline constexpr const char* refusedFileName = "refused.txt";

/** The file in which the child names the plug-in (its identifier) it begins to examine. */
inline constexpr const char* examiningFileName = "examining.txt";

/** The file in which the child lists the LV2 bundle's plug-ins that the plug-in folders hold
    already, a line each. */
inline constexpr const char* knownFileName = "known.txt";

/** The folder in the child's results that links a bundle outside the standard folders. */
inline constexpr const char* linksFolderName = "links";

/** The child's part ("describe-lv2"): examines every plug-in the LV2 bundle declares into the
    folder (a description file for each plug-in made) and lists the others in refusedFileName. True
    when a plug-in was described. */
bool examineLv2Bundle (const juce::File& bundle, const juce::File& folder);

/** The child's part ("describe-vst3"): examines the VST3 bundle's plug-ins into the folder, and
    lists what could not be made in refusedFileName. True when a plug-in was described. */
bool examineVst3Bundle (const juce::File& bundle, const juce::File& folder);

/** Runs an add of the chosen file or bundle (OneFileAdd) to its end on this thread: the number of
    plug-ins added, whose descriptions go into added when it is given; what was not added, and why,
    into refused ("NAME: why"); the identifiers of an LV2 bundle's plug-ins that kept the cache's
    entries into alreadyKnown. */
int addToCache (const juce::File& chosen, const juce::File& cacheFolder, const juce::String& standalonePath,
                int timeoutMs = childTimeoutMs, juce::Array<juce::PluginDescription>* added = nullptr,
                juce::StringArray* refused = nullptr, juce::StringArray* alreadyKnown = nullptr);
} // namespace SinglePluginFile
