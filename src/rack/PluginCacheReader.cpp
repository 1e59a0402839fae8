#include "rack/PluginCacheReader.h"

#include "model/FolderWalk.h"
#include "model/SafeXml.h"
#include "model/UserFile.h"
#include "model/Utf8Text.h"
#include "rack/hosted/PluginCache.h"

#include <cstring>

namespace
{
constexpr const char* rootTag = "PLUGIN";
constexpr const char* enclosingTag = "PELVANORE_CACHE_FILE";
// Names looked at in the cache folders: far more plug-ins than any machine holds.
constexpr int maxCacheEntries = 20000;
} // namespace

std::optional<juce::PluginDescription> PluginCacheReader::parse (const juce::String& text)
{
    if (text.isEmpty())
        return std::nullopt;

    // JUCE's XML parser steps over a broken UTF-8 sequence by its lead byte and can run past the
    // end of the text: only valid UTF-8 is parsed.
    const auto* raw = text.toRawUTF8();

    if (! Utf8Text::isWellFormed (raw, std::strlen (raw)))
        return std::nullopt;

    // JUCE's parser stops after the first element and forgives a tag left open at the end of the
    // text, so the text is read as the content of an enclosing element, which must then hold
    // exactly one element and nothing else.
    auto body = text.trimStart();

    if (body.startsWith ("<?xml"))
    {
        const int declarationEnd = body.indexOf ("?>");

        if (declarationEnd < 0)
            return std::nullopt;

        body = body.substring (declarationEnd + 2);
    }

    // JUCE's parser loops for ever on a processing instruction followed by text inside an
    // element; the scanner writes none after the declaration.
    if (body.contains ("<?"))
        return std::nullopt;

    const auto wrapped = "<" + juce::String (enclosingTag) + ">" + body + "</" + enclosingTag + ">";

    // The rest of what the parser cannot survive (a character reference cut short, nesting, ...).
    if (SafeXml::findProblem (wrapped).isNotEmpty())
        return std::nullopt;

    juce::XmlDocument document (wrapped);
    const auto enclosing = document.getDocumentElement();

    if (enclosing == nullptr || document.getLastParseError().isNotEmpty() || enclosing->getNumChildElements() != 1)
        return std::nullopt;

    auto* root = enclosing->getChildElement (0);

    if (root->isTextElement() || ! root->getTagName().equalsIgnoreCase (rootTag))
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
