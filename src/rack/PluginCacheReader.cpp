#include "rack/PluginCacheReader.h"

#include "model/FolderWalk.h"
#include "model/SafeXml.h"
#include "model/UserFile.h"
#include "rack/hosted/PluginCache.h"

namespace
{
constexpr const char* rootTag = "PLUGIN";
// Names looked at in the cache folders: far more plug-ins than any machine holds.
constexpr int maxCacheEntries = 20000;
} // namespace

std::optional<juce::PluginDescription> PluginCacheReader::parse (const juce::String& text)
{
    // One document and nothing after it but comments and white space.
    juce::String problem;
    const auto root = SafeXml::parse (text, problem, SafeXml::TextAfterDocument::refused);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (rootTag))
        return std::nullopt;

    root->setTagName (rootTag);

    juce::PluginDescription description;

    if (! description.loadFromXml (*root) || ! PluginCache::isHostedFormat (description.pluginFormatName))
        return std::nullopt;

    // Caches written before the texts were decoded hold them as bytes.
    description = PluginCache::decodeTexts (description);
    description.numInputChannels = juce::jlimit (0, maxChannels, description.numInputChannels);
    description.numOutputChannels = juce::jlimit (0, maxChannels, description.numOutputChannels);
    return description;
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
