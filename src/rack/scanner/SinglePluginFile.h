#pragma once

// "Scan one file": the plug-ins of one file or folder the user chose, written into the plug-in
// cache beside what the last scan found. A VST3 bundle (or its module file) adds the plug-ins
// JUCE's VST3 format finds in it, examined in this process (a VST3 plug-in is made from its file,
// wherever that lies); an LV2 bundle, given by its folder or by any file inside it (its
// "manifest.ttl", its library), adds every plug-in its manifest declares that can be made, each
// examined by PluginExaminer (described by JUCE's LV2 format, which names LV2 plug-ins by URI, and
// made once) in the standalone edition started as a child ("describe-lv2"): that format reads
// every LV2 bundle of the system when it is made, and one damaged bundle takes down the process
// that reads it. A plug-in that cannot be made is refused with what its library said.
//
// The program's own plug-ins, of either edition, are refused as the folder scans leave them out
// (PluginScreening::findOwnEdition): by the name of the chosen file or its bundle before anything
// reads it, by an LV2 plug-in's URI before the child makes it, and by the name a description gives
// (a renamed copy, whose code stays in its own library while it is described).
//
// An LV2 bundle may lie outside every folder the LV2 format searches: its new plug-ins' cache files
// name the bundle (PluginCache::bundleAttribute), and whatever makes them later hands the format a
// view of the bundle that declares them alone (Lv2BundleLinks), as the child does here.
//
// Message thread (JUCE's plug-in formats are used from one thread at a time).

#include <juce_audio_processors/juce_audio_processors.h>

namespace SinglePluginFile
{
/** The descriptions of every plug-in the chosen file or folder holds; empty when it holds none. */
juce::Array<juce::PluginDescription> describe (const juce::File& chosen);

/** Writes each description into a cache file of its own in the folder (made when missing), as
    PluginCache::findDescriptionFile() finds it; the number written, whose descriptions go into
    written when it is given. */
int writeDescriptions (const juce::Array<juce::PluginDescription>& descriptions, const juce::File& folder,
                       juce::Array<juce::PluginDescription>* written = nullptr);

/** The longest the child describing an LV2 bundle may take before it is killed. */
inline constexpr int childTimeoutMs = 25000;

/** The file in which the child lists the plug-ins it refused, a line each: the identifier, a tab,
    and why. */
inline constexpr const char* refusedFileName = "refused.txt";

/** The file in which the child lists the bundle's plug-ins that the plug-in folders hold already,
    a line each. */
inline constexpr const char* knownFileName = "known.txt";

/** The folder in the child's results that links a bundle outside the standard folders. */
inline constexpr const char* linksFolderName = "links";

/** The child's part ("describe-lv2"): examines every plug-in the LV2 bundle declares into the
    folder (a description file for each plug-in made) and lists the others in refusedFileName. True
    when a plug-in was described. */
bool examineLv2Bundle (const juce::File& bundle, const juce::File& folder);

/** Adds the chosen file's plug-ins to the cache as the file comment says, an LV2 bundle through the
    child at standalonePath (none without one), each in a file of its own beside those of other
    plug-ins of its name; the number of plug-ins added, whose descriptions go into added when it is
    given. What was not added, and why, goes into refused when it is given, a line per plug-in or
    one for the chosen file ("NAME: why"). An LV2 bundle's plug-in that the plug-in folders hold
    already (the bundle is a copy of an installed one) is not taken from the bundle: it keeps the
    cache's entry, its identifier going into alreadyKnown when that is given, or, when the cache
    has none, gets one that names no bundle (it is made from the plug-in folders). The child writes
    into a temporary folder of this call's own, so adds running at once (two instances) each keep
    what their child found. */
int addToCache (const juce::File& chosen, const juce::File& cacheFolder, const juce::String& standalonePath,
                int timeoutMs = childTimeoutMs, juce::Array<juce::PluginDescription>* added = nullptr,
                juce::StringArray* refused = nullptr, juce::StringArray* alreadyKnown = nullptr);
} // namespace SinglePluginFile
