#pragma once

// Reads the plug-in scanner's cache files back into plug-in descriptions for the module catalogue
// and the plug-in browser. The files are outside data: anything may have been written there, so a
// file is accepted only when it is small, is valid UTF-8, parses as one XML document without
// error, has the root element "PLUGIN" (any letter case) and names one of the hosted formats
// ("VST3", "LV2"); a cache file can never make the factory load a script, a native module or an
// impulse response. Anything else is skipped silently; the reader throws nothing.
//
// Any thread (the catalogue calls it on the message thread); it only reads files.

#include "rack/ModuleList.h"
#include "rack/hosted/PluginCache.h"

#include <optional>

namespace PluginCacheReader
{
/** Files larger than this are not read: a description takes well under a kilobyte. */
inline constexpr juce::int64 maxFileBytes = PluginCache::maxDescriptionFileBytes;

/** The most channels a description may claim; larger counts are clamped. */
inline constexpr int maxChannels = PluginCache::maxChannels;

/** The description a cache file's text holds, or nothing when the text is not one
    (PluginCache::parseDescription()). */
std::optional<juce::PluginDescription> parse (const juce::String& text);

/** Appends the descriptions of the cache files in the folder and all its sub-folders to the list
    (a duplicate of an entry, by file-or-identifier and ids, replaces it in place): first every
    file "VST3_*.txt", then every "LV2_*.txt". A missing folder adds nothing. */
void readFolder (const juce::File& folder, ModuleList& list);
} // namespace PluginCacheReader
