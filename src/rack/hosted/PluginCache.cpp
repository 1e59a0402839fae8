/*
 * Keeps plug-in descriptions as small XML files in a cache folder and replaces that folder with a
 * freshly scanned one. Reading runs from the file's text through parseDescription(), which refuses
 * formats that are not hosted and decodes LV2 texts; writing decodes the same texts before making
 * the XML. File names come from the format and the cleaned plug-in name, so plug-ins of one name
 * are told apart by reading what each file holds. A new scan is gathered in a staging folder, and
 * replaceWithStaging() first settles its file names against the old cache, then moves it into
 * place.
 */
#include "rack/hosted/PluginCache.h"

#include "model/FolderWalk.h"
#include "model/SafeXml.h"
#include "model/UserFile.h"
#include "model/Utf8Text.h"
#include "platform/UserConfigFolder.h"
#include "platform/WholeFile.h"

juce::File PluginCache::getFolder()
{
    return getMakerFolder().getChildFile (folderName);
}

// Shares the cache's parent folder, so replaceWithStaging() can put it in place by a plain move.
juce::File PluginCache::getStagingFolder (const juce::File& cacheFolder)
{
    return cacheFolder.getSiblingFile (cacheFolder.getFileName() + stagingSuffix);
}

juce::File PluginCache::getLinksFolder (const juce::File& cacheFolder)
{
    return cacheFolder.getSiblingFile (cacheFolder.getFileName() + linksSuffix);
}

bool PluginCache::isHostedFormat (const juce::String& formatName)
{
    // The comparison is exact, letter case included.
    for (const auto* name : hostedFormatNames)
        if (formatName == name)
            return true;

    return false;
}

// Unwanted characters are dropped, not replaced, so different names can give the same text and a
// name can come out empty. findDescriptionFile() deals with such clashes by numbering the files.
juce::String PluginCache::sanitise (const juce::String& text)
{
    constexpr juce::juce_wchar firstPrintableBeyondAscii = 0xa1; // after the C1 controls and the no-break space
    juce::String kept;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // ASCII passes only when listed in sanitisedCharacters. Beyond it, white space, the byte
        // order mark and the invisible spacing, direction and line separator characters of the two
        // ranges are dropped, since they would make names differ without looking different.
        if ((c < 0x80 && juce::CharPointer_ASCII (sanitisedCharacters).indexOf (c) >= 0)
            || (c >= firstPrintableBeyondAscii && ! juce::CharacterFunctions::isWhitespace (c) && c != 0xfeff
                && (c < 0x2000 || c > 0x200f) && (c < 0x2028 || c > 0x202f)))
            kept += c;
    }

    return kept;
}

/** The text read as UTF-8 when it is a string of bytes (every character below 256) holding some
    beyond ASCII that form well-formed UTF-8; the text itself otherwise. */
juce::String PluginCache::decodeLv2Text (const juce::String& text)
{
    std::string bytes;
    bool beyondAscii = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // A character that fits no byte shows that the text is not a string of bytes.
        if (*p > 0xff)
            return text;

        beyondAscii = beyondAscii || *p >= 0x80;
        bytes.push_back ((char) *p);
    }

    // The bytes c3 a9 become the single character e9. Decoding that result again changes nothing,
    // because a lone e9 is not well-formed UTF-8; this matters as descriptions pass through here
    // both when written and when read.
    if (! beyondAscii || ! Utf8Text::isWellFormed (bytes.data(), bytes.size()))
        return text;

    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

juce::PluginDescription PluginCache::decodeTexts (juce::PluginDescription description)
{
    if (description.pluginFormatName != lv2FormatName)
        return description;

    // Only display texts are decoded. The identifier stays as it is, so isSamePlugin() gives the
    // same answer before and after decoding.
    for (auto* text : { &description.name, &description.descriptiveName, &description.manufacturerName,
                        &description.category, &description.version })
        *text = decodeLv2Text (*text);

    return description;
}

namespace
{
constexpr const char* rootTag = "PLUGIN";

/** A description file's name without its extension. */
juce::String getDescriptionFileStem (const juce::PluginDescription& description)
{
    // Decoding first gives a raw and an already decoded description the same stem.
    return description.pluginFormatName + "_" + PluginCache::sanitise (PluginCache::decodeTexts (description).name);
}

/** Whether two descriptions are of one plug-in: by format, file-or-identifier and ids. */
bool isSamePlugin (const juce::PluginDescription& a, const juce::PluginDescription& b)
{
    // The name is left out on purpose of the comparison: a plug-in that only changed its name
    // still counts as the same one.
    return a.pluginFormatName == b.pluginFormatName && a.fileOrIdentifier == b.fileOrIdentifier
           && a.uniqueId == b.uniqueId && a.deprecatedUid == b.deprecatedUid;
}

/** Whether the file holds the description of a plug-in other than this one. */
bool holdsAnotherPlugin (const juce::File& file, const juce::PluginDescription& description)
{
    // A missing or unreadable file holds no other plug-in, so findDescriptionFile() may hand it
    // out for writing.
    const auto held = PluginCache::readDescriptionFile (file);
    return held.has_value() && ! isSamePlugin (*held, description);
}
} // namespace

juce::String PluginCache::getDescriptionFileName (const juce::PluginDescription& description)
{
    return getDescriptionFileStem (description) + fileExtension;
}

std::optional<juce::PluginDescription> PluginCache::parseDescription (const juce::String& text)
{
    // One document and nothing after it but comments and white space.
    juce::String problem;
    const auto root = SafeXml::parse (text, problem, SafeXml::TextAfterDocument::refused);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (rootTag))
        return std::nullopt;

    // The check above ignores letter case, but JUCE's loadFromXml() accepts only this exact
    // spelling.
    root->setTagName (rootTag);

    juce::PluginDescription description;

    if (! description.loadFromXml (*root) || ! isHostedFormat (description.pluginFormatName))
        return std::nullopt;

    // Caches written before the texts were decoded hold them as bytes.
    description = decodeTexts (description);
    // The counts come from a file, so they are brought into 0 to maxChannels before anyone uses
    // them.
    description.numInputChannels = juce::jlimit (0, maxChannels, description.numInputChannels);
    description.numOutputChannels = juce::jlimit (0, maxChannels, description.numOutputChannels);
    return description;
}

std::optional<juce::PluginDescription> PluginCache::readDescriptionFile (const juce::File& file)
{
    juce::String text, problem;

    // The reason for a failure is dropped; callers learn only that there is no description.
    if (! file.existsAsFile() || ! UserFile::readText (file, maxDescriptionFileBytes, text, problem))
        return std::nullopt;

    return parseDescription (text);
}

juce::File PluginCache::findDescriptionFile (const juce::File& folder, const juce::PluginDescription& description)
{
    const auto stem = getDescriptionFileStem (description);

    // Tries "stem", then "stem_2", "stem_3" and so on, and takes the first file that is missing,
    // unreadable or already this plug-in's. When other plug-ins hold every name up to
    // maxFilesOfOneName, the result is an empty File, which callers must check for.
    for (int number = 1; number <= maxFilesOfOneName; ++number)
    {
        const auto file = folder.getChildFile (number == 1 ? stem + fileExtension
                                                           : stem + "_" + juce::String (number) + fileExtension);

        if (! holdsAnotherPlugin (file, description))
            return file;
    }

    return {};
}

juce::String PluginCache::makeDescriptionText (const juce::PluginDescription& description)
{
    const auto xml = decodeTexts (description).createXml();
    return xml == nullptr ? juce::String() : xml->toString();
}

// Adds the bundle's path as an extra attribute. Loading a description ignores it;
// findAddedBundle() reads it back from the XML.
juce::String PluginCache::makeDescriptionText (const juce::PluginDescription& description, const juce::File& bundle)
{
    const auto xml = decodeTexts (description).createXml();

    if (xml == nullptr)
        return {};

    xml->setAttribute (bundleAttribute, bundle.getFullPathName());
    return xml->toString();
}

juce::File PluginCache::findAddedBundle (const juce::File& cacheFolder, const juce::String& identifier)
{
    if (identifier.isEmpty() || ! cacheFolder.isDirectory())
        return {};

    // The files the cache reader takes, in the same places.
    FolderWalk::Request request;
    request.includeHidden = true;
    // Matches the names getDescriptionFileStem() builds for LV2 plug-ins, numbered ones included.
    request.wildcard = juce::String (lv2FormatName) + "_*" + fileExtension;

    for (const auto& file : FolderWalk::find (cacheFolder, request).files)
    {
        juce::String text, problem;

        if (! UserFile::readText (file, maxDescriptionFileBytes, text, problem))
            continue;

        const auto description = parseDescription (text);

        // The file name only narrows the search; the format and identifier inside the file decide.
        // A match without an absolute bundle path does not end the search, so a later file can
        // still supply one.
        if (! description.has_value() || description->pluginFormatName != lv2FormatName
            || description->fileOrIdentifier != identifier)
            continue;

        // The same text parsed again, for the attribute JUCE's description leaves out.
        if (const auto root = SafeXml::parse (text, problem, SafeXml::TextAfterDocument::refused))
            if (const auto path = root->getStringAttribute (bundleAttribute); juce::File::isAbsolutePath (path))
                return juce::File (path);
    }

    return {};
}

bool PluginCache::writeTextFile (const juce::File& file, const juce::String& text)
{
    return WholeFile::writeText (file, text);
}

bool PluginCache::isVerified (const juce::File& resultFile)
{
    // Length alone tells the outcome: a file of at most failedFileMaxLength bytes counts as a
    // failed result.
    return resultFile.existsAsFile() && resultFile.getSize() > failedFileMaxLength;
}

namespace
{
/** Swaps the contents of two files of one folder, through a third name. */
bool swapFiles (const juce::File& a, const juce::File& b)
{
    // JUCE's moveFileTo() replaces an existing target, so moving one file straight onto the other
    // would lose the second.
    const auto aside = a.getSiblingFile (".swap-" + a.getFileName());
    return a.moveFileTo (aside) && b.moveFileTo (a) && aside.moveFileTo (b);
}
} // namespace

// Keeps file names stable between scans. Say the cache has plug-in A in "VST3_Echo" and B in
// "VST3_Echo_2", but the new scan met B first: A's staged file is then the numbered one, the old
// cache shows that A owned the plain name, and the two files swap contents.
void PluginCache::keepFirstFilesOfNames (const juce::File& cacheFolder, const juce::File& stagingFolder)
{
    for (const auto& file :
         stagingFolder.findChildFiles (juce::File::findFiles, false, "*" + juce::String (fileExtension)))
    {
        const auto found = readDescriptionFile (file);

        if (! found.has_value())
            continue;

        const auto fileName = getDescriptionFileName (*found);

        // Already in the name's first file, so there is nothing to take back.
        if (file.getFileName() == fileName)
            continue;

        // The scan wrote it beside another plug-in of its name: it takes the name's first file
        // back when the cache gave it that file.
        const auto before = readDescriptionFile (cacheFolder.getChildFile (fileName));

        if (before.has_value() && isSamePlugin (*before, *found))
            swapFiles (file, stagingFolder.getChildFile (fileName));
    }
}

bool PluginCache::replaceWithStaging (const juce::File& cacheFolder, const juce::File& stagingFolder)
{
    if (! stagingFolder.isDirectory())
        return false;

    // Must run while the old cache is still in its place, since its files tell which plug-in held
    // each name.
    keepFirstFilesOfNames (cacheFolder, stagingFolder);

    const auto previous = cacheFolder.getSiblingFile (cacheFolder.getFileName() + previousSuffix);
    // A backup left from an earlier run would stand in the way of the move below.
    previous.deleteRecursively();

    // Having no cache yet is fine; there is then nothing to set aside.
    if (cacheFolder.exists() && ! cacheFolder.moveFileTo (previous))
        return false;

    if (! stagingFolder.moveFileTo (cacheFolder))
    {
        // Puts the old cache back, so a failed replacement does not leave the program without one.
        previous.moveFileTo (cacheFolder);
        return false;
    }

    // The backup goes only once the new cache is in place.
    previous.deleteRecursively();
    return true;
}
