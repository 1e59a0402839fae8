#include "rack/hosted/PluginCache.h"

#include "platform/UserConfigFolder.h"
#include "platform/WholeFile.h"

juce::File PluginCache::getFolder()
{
    return getMakerFolder().getChildFile (folderName);
}

juce::File PluginCache::getStagingFolder (const juce::File& cacheFolder)
{
    return cacheFolder.getSiblingFile (cacheFolder.getFileName() + stagingSuffix);
}

bool PluginCache::isHostedFormat (const juce::String& formatName)
{
    for (const auto* name : hostedFormatNames)
        if (formatName == name)
            return true;

    return false;
}

juce::String PluginCache::sanitise (const juce::String& text)
{
    return text.retainCharacters (sanitisedCharacters);
}

juce::String PluginCache::getDescriptionFileName (const juce::PluginDescription& description)
{
    return description.pluginFormatName + "_" + sanitise (description.name) + fileExtension;
}

juce::String PluginCache::makeDescriptionText (const juce::PluginDescription& description)
{
    const auto xml = description.createXml();
    return xml == nullptr ? juce::String() : xml->toString();
}

bool PluginCache::writeTextFile (const juce::File& file, const juce::String& text)
{
    return WholeFile::writeText (file, text);
}

bool PluginCache::isVerified (const juce::File& resultFile)
{
    return resultFile.existsAsFile() && resultFile.getSize() > failedFileMaxLength;
}

bool PluginCache::replaceWithStaging (const juce::File& cacheFolder, const juce::File& stagingFolder)
{
    if (! stagingFolder.isDirectory())
        return false;

    const auto previous = cacheFolder.getSiblingFile (cacheFolder.getFileName() + previousSuffix);
    previous.deleteRecursively();

    if (cacheFolder.exists() && ! cacheFolder.moveFileTo (previous))
        return false;

    if (! stagingFolder.moveFileTo (cacheFolder))
    {
        previous.moveFileTo (cacheFolder);
        return false;
    }

    previous.deleteRecursively();
    return true;
}
