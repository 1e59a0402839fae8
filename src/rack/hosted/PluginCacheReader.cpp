/*
 * Turns cached XML descriptions into plug-in entries: readFolder() gathers the files format by
 * format and passes each one's text to parse(), whose empty result leaves that file out without
 * stopping the rest.
 */
#include "rack/hosted/PluginCacheReader.h"

#include "rack/hosted/PluginCache.h"

namespace
{
constexpr const char* rootTag = "PLUGIN";
} // namespace

std::optional<juce::PluginDescription> PluginCacheReader::parse (const juce::String& text)
{
    if (text.isEmpty())
        return std::nullopt;

    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();

    if (root == nullptr || document.getLastParseError().isNotEmpty() || ! root->getTagName().equalsIgnoreCase (rootTag))
        return std::nullopt;

    // The root was matched in any letter case, so "plugin" gets the exact spelling before
    // loadFromXml() compares the tag.
    root->setTagName (rootTag);

    juce::PluginDescription description;

    if (! description.loadFromXml (*root) || ! PluginCache::isHostedFormat (description.pluginFormatName))
        return std::nullopt;

    // Counts come straight from the file: -2 becomes 0, and one above maxChannels becomes
    // maxChannels.
    description.numInputChannels = juce::jlimit (0, maxChannels, description.numInputChannels);
    description.numOutputChannels = juce::jlimit (0, maxChannels, description.numOutputChannels);
    return description;
}

void PluginCacheReader::readFolder (const juce::File& folder, ModuleList& list)
{
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    juce::Array<juce::File> files;

    // Searches subfolders too; the pattern for VST3 is "VST3_*.txt".
    for (const auto* format : PluginCache::hostedFormatNames)
        files.addArray (folder.findChildFiles (juce::File::findFiles, true,
                                               juce::String (format) + "_*" + PluginCache::fileExtension));

    for (const auto& file : files)
    {
        // Checked before loading, so an oversized file is never read into memory.
        if (file.getSize() > maxFileBytes)
            continue;

        if (const auto description = parse (file.loadFileAsString()))
            list.addType (*description);
    }
}
