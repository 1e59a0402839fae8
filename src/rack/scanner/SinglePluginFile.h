#pragma once

// "Scan one file": the plug-ins of one file or folder the user chose, written into the plug-in
// cache beside what the last scan found. A VST3 bundle (or its module file) adds the plug-ins
// JUCE's VST3 format finds in it, examined in this process; an LV2 bundle, given by its folder or
// by any file inside it (its "manifest.ttl", its library), adds every plug-in its manifest
// declares, described by JUCE's LV2 format (which names LV2 plug-ins by URI, not by file) in the
// standalone edition started as a child ("describe-lv2"): that format reads every LV2 bundle of
// the system when it is made, and one damaged bundle takes down the process that reads it.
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

/** Adds the chosen file's plug-ins to the cache as the file comment says, an LV2 bundle through the
    child at standalonePath (none without one), each in a file of its own beside those of other
    plug-ins of its name; the number of plug-ins added, whose descriptions go into added when it is
    given. The child writes into a temporary folder of this call's own, so adds running at once (two
    instances) each keep what their child found. */
int addToCache (const juce::File& chosen, const juce::File& cacheFolder, const juce::String& standalonePath,
                int timeoutMs = childTimeoutMs, juce::Array<juce::PluginDescription>* added = nullptr);
} // namespace SinglePluginFile
