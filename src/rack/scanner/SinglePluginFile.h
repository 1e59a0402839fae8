#pragma once

// "Scan one file": the plug-ins of one file or folder the user chose, examined in this process and
// written into the plug-in cache beside what the last scan found. A VST3 bundle (or its module
// file) adds the plug-ins JUCE's VST3 format finds in it; an LV2 bundle, given by its folder or by
// any file inside it (its "manifest.ttl", its library), adds every plug-in its manifest declares,
// described by JUCE's LV2 format (which names LV2 plug-ins by URI, not by file).
//
// Message thread (JUCE's plug-in formats are used from one thread at a time).

#include <juce_audio_processors/juce_audio_processors.h>

namespace SinglePluginFile
{
/** The descriptions of every plug-in the chosen file or folder holds; empty when it holds none. */
juce::Array<juce::PluginDescription> describe (const juce::File& chosen);

/** describe(), each description written into its cache file in the folder (made when missing); the
    number written. */
int addToCache (const juce::File& chosen, const juce::File& cacheFolder);
} // namespace SinglePluginFile
