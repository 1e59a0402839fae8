#include "rack/PluginCacheReader.h"

#include "model/FolderWalk.h"
#include "model/UserFile.h"
#include "rack/hosted/PluginCache.h"

namespace
{
// Names looked at in the cache folders: far more plug-ins than any machine holds.
constexpr int maxCacheEntries = 20000;
} // namespace

std::optional<juce::PluginDescription> PluginCacheReader::parse (const juce::String& text)
{
    return PluginCache::parseDescription (text);
}

void PluginCacheReader::readFolder (const juce::File& folder, ModuleList& list)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    FolderWalk::Request request;
    request.includeHidden = true;
    juce::StringArray patterns;

    for (const auto* format : PluginCache::hostedFormatNames)
        patterns.add (juce::String (format) + "_*" + PluginCache::fileExtension);

    request.wildcard = patterns.joinIntoString (";");

    FolderWalk::Limits limits;
    limits.maxEntries = maxCacheEntries;

    const auto files = FolderWalk::find (folder, request, limits).files;

    // Format by format, in their order: a later format's file for the same plug-in replaces the
    // earlier one's entry.
    for (const auto* format : PluginCache::hostedFormatNames)
    {
        for (const auto& file : files)
        {
            juce::String text, problem;

            if (file.getFileName().startsWithIgnoreCase (juce::String (format) + "_")
                && UserFile::readText (file, maxFileBytes, text, problem))
                if (const auto description = parse (text))
                    list.addType (*description);
        }
    }
}
