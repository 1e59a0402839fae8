// libFuzzer target for the plug-in cache reader (PluginCacheReader::parse): the text of one cache
// file in the "Plugins64" folder, which anything may have written.
//
// Checked on every input: no memory or undefined-behaviour fault; an accepted text names a hosted
// format ("VST3" or "LV2"), never a script, native module or impulse-response format; its channel
// counts lie in 0..maxChannels; and the description written back as a cache file reads back to a
// description with the same identifier string, format and counts.
//
// Build and run with the harness: scripts/fuzz.sh --target plugin-cache [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "rack/PluginCacheReader.h"
#include "rack/hosted/PluginCache.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) PluginCacheReader::maxFileBytes)
        return 0;

    const auto text = juce::String::fromUTF8 ((const char*) data, (int) size);
    const auto description = PluginCacheReader::parse (text);

    if (! description.has_value())
        return 0;

    require (PluginCache::isHostedFormat (description->pluginFormatName));
    require (description->numInputChannels >= 0 && description->numInputChannels <= PluginCacheReader::maxChannels);
    require (description->numOutputChannels >= 0 && description->numOutputChannels <= PluginCacheReader::maxChannels);

    const auto again = PluginCacheReader::parse (PluginCache::makeDescriptionText (*description));
    require (again.has_value());
    require (again->createIdentifierString() == description->createIdentifierString());
    require (again->pluginFormatName == description->pluginFormatName);
    require (again->numInputChannels == description->numInputChannels);
    require (again->numOutputChannels == description->numOutputChannels);
    require (again->isInstrument == description->isInstrument);
    return 0;
}
