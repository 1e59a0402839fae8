/*
 * Gathers the plug-ins to examine and keeps the work list in plain files of one folder, so that
 * progress lives on disk and not in memory. makeSearchPath() joins the folders; screen() narrows
 * them per format through foldersToSearch(), collects identifiers and hands those it does not
 * refuse to addScreened(), which builds the key and fills the list through an EntryIndex.
 * writeScreeningFile() and readScreeningFile() carry the list to disk and back, and
 * findNextUnscanned() compares it with the marker files beside it. Keys tie this together: list,
 * marker files and findFormatOfKey() rely on the form makeKey() gives them.
 */
#include "rack/scanner/PluginScreening.h"

#include "model/FolderWalk.h"
#include "model/PluginFolderList.h"
#include "model/UserFile.h"
#include "platform/ProgramIdentity.h"
#include "platform/WholeFile.h"
#include "rack/hosted/PluginCache.h"
#include "rack/settings/SettingsKeys.h"
#include "rack/settings/SettingsOptions.h"

#include <map>
#include <set>

namespace
{
constexpr const char* lineEnd = "\r\n";
constexpr const char* lv2BundleExtension = ".lv2";
constexpr const char* vst3BundleExtension = ".vst3";

/** Names of the program's own editions: a plug-in whose name holds one is never hosted in itself. */
constexpr const char* ownProductNames[] = { "Corvella", "Dunmerro" };

/** The operating system's own plug-ins, which are never screened. */
constexpr const char* systemPluginNames[] = { "AUAudioFilePlayer",
                                              "AUBandpass",
                                              "AUDelay",
                                              "AUDistortion",
                                              "AUDynamicsProcessor",
                                              "AUFilter",
                                              "AUGraphicEQ",
                                              "AUHighShelfFilter",
                                              "AUHipass",
                                              "AULowpass",
                                              "AULowShelfFilter",
                                              "AUMatrixReverb",
                                              "AUMultibandCompressor",
                                              "AUNetReceive",
                                              "AUNetSend",
                                              "AUParametricEQ",
                                              "AUPeakLimiter",
                                              "AUPitch",
                                              "AUNewPitch",
                                              "AURogerBeep",
                                              "AURoundTripAAC",
                                              "AUSampleDelay",
                                              "AUScheduledSoundPlayer",
                                              "AUSoundFieldPanner",
                                              "AUSoundStageHeadPanner",
                                              "AUSpeechSynthesis",
                                              "AUSphericalHeadPanner",
                                              "AUVectorPanner",
                                              "DLSMusicDevice",
                                              "HRTFPanner",
                                              "AUNBandEQ",
                                              "AUMIDISynth" };

// Relative entries are dropped, since juce::File needs an absolute path: "/a::b" splits into "/a",
// "" and "b", and adds /a alone. A folder already in the path keeps its earlier place.
void addFolders (juce::FileSearchPath& path, const juce::String& folders)
{
    juce::StringArray list;
    list.addTokens (folders, ";:", "\"");
    list.trim();
    list.removeEmptyStrings();

    for (const auto& folder : list)
        if (juce::File::isAbsolutePath (folder))
            path.addIfNotAlreadyThere (juce::File (folder));
}

/** The scanner's own lists: far longer than any list of plug-ins; a pipe or a device in their
    place reads as an empty list. */
constexpr juce::int64 maxListFileBytes = 16 * 1024 * 1024;

// The problem text goes no further. A caller that must tell a missing file from an empty list has
// to look for the file itself, as addLv2Screening() does.
juce::String readListFile (const juce::File& file)
{
    juce::String text, problem;
    UserFile::readText (file, maxListFileBytes, text, problem);
    return text;
}

/** Entries by key (ignoring case), so that a list of many entries is built in linear time. */
class EntryIndex
{
public:
    // Keeps a reference: the list must outlive the index, and while the index is in use entries
    // may be added only through add(), or the positions no longer match.
    explicit EntryIndex (PluginScreening::List& l)
        : list (l)
    {
        // emplace() ignores a key it already holds, so of two equal keys in the given list the
        // first is the one later updated.
        for (size_t i = 0; i < list.size(); ++i)
            positions.emplace (list[i].key.toLowerCase(), i);
    }

    void add (const juce::String& key, const juce::String& identifier)
    {
        // One lookup both finds and inserts. The size taken here, before push_back(), is the
        // position the new entry will get: with two entries in the list a new key is stored with
        // 2.
        const auto [at, added] = positions.emplace (key.toLowerCase(), list.size());

        // On a repeat only the identifier changes; the entry keeps its place and the upper and
        // lower case of its first key.
        if (added)
            list.push_back ({ key, identifier });
        else
            list[at->second].identifier = identifier;
    }

private:
    PluginScreening::List& list;
    // Lower-case key to position in the list. Positions stay valid when push_back() moves the
    // entries to new memory, which pointers or iterators would not.
    std::map<juce::String, size_t> positions;
};

/** Adds one identifier a format found, unless the screening file cannot keep it (a line break in
    its name: said in refused) or it is never screened. */
void addScreened (EntryIndex& index, const juce::String& formatName, const juce::String& identifier,
                  const juce::String& pluginName, juce::StringArray* refused)
{
    // The screening file is read back as pairs of lines, so one extra line would shift every key
    // and identifier after it.
    if (identifier.containsAnyOf ("\r\n"))
    {
        // The breaks are spelled out as visible \r and \n, which keeps the reason itself on one
        // line.
        if (refused != nullptr)
            refused->add (identifier.replace ("\r", "\\r").replace ("\n", "\\n")
                          + ": its name holds a line break, which the plug-in list cannot keep");
        return;
    }

    if (! PluginScreening::isSkippedPlugin (pluginName))
        index.add (PluginScreening::makeKey (formatName, identifier), identifier);
}
} // namespace

// Indexes the whole list on each call, so the cost grows with the list. Code that adds many
// entries should hold one EntryIndex instead, as screen() does.
void PluginScreening::addEntry (List& list, const juce::String& key, const juce::String& identifier)
{
    EntryIndex (list).add (key, identifier);
}

juce::StringArray PluginScreening::readUserFolders()
{
    const auto text = makeSettingsOptions (PELVANORE_PRODUCT_NAME)->getValue (SettingsKeys::pluginFolders);

    return PluginFolderList (text).getFolders();
}

// The order of the three sources is the order of the search, and a folder named twice stays where
// it was first added.
juce::FileSearchPath PluginScreening::makeSearchPath (juce::AudioPluginFormatManager& formats,
                                                      const juce::StringArray& userFolders, bool includeStandardFolders)
{
    juce::FileSearchPath path;

    if (includeStandardFolders)
        for (auto* format : formats.getFormats())
            for (int i = 0; i < format->getDefaultLocationsToSearch().getNumPaths(); ++i)
                path.addIfNotAlreadyThere (format->getDefaultLocationsToSearch()[i]);

    // Read even when the standard folders are left out. Both variables feed one common path:
    // searchPathOfFormat() later assigns folders by what they hold, so an LV2 folder named in
    // VST3_PATH still reaches the LV2 format. An unset variable gives an empty text and adds
    // nothing.
    for (const auto* variable : { vst3PathVariable, lv2PathVariable })
        addFolders (path, juce::SystemStats::getEnvironmentVariable (variable, {}));

    for (const auto& folder : userFolders)
        if (juce::File::isAbsolutePath (folder))
            path.addIfNotAlreadyThere (juce::File (folder));

    return path;
}

juce::FileSearchPath PluginScreening::searchPathOfFormat (const juce::String& formatName,
                                                          const juce::FileSearchPath& searchPath)
{
    // True for a folder that is itself a bundle or has one directly inside. The look is not
    // recursive, so a bundle one folder further down does not count. Files match as well as
    // folders.
    const auto holds = [] (const juce::File& folder, const char* extension) {
        return folder.hasFileExtension (extension)
               || ! folder.findChildFiles (juce::File::findFilesAndDirectories, false, juce::String ("*") + extension)
                        .isEmpty();
    };

    juce::FileSearchPath own;

    for (int i = 0; i < searchPath.getNumPaths(); ++i)
    {
        const auto folder = searchPath[i];
        const bool lv2 = holds (folder, lv2BundleExtension);

        // With only ".lv2" bundles a folder goes to LV2 alone, with both kinds to both formats,
        // and with neither to VST3 alone, whose own walk may find bundles deeper down. The ".vst3"
        // look is needed, and made, only when LV2 bundles are present.
        if (formatName == PluginCache::lv2FormatName ? lv2 : (! lv2 || holds (folder, vst3BundleExtension)))
            own.addIfNotAlreadyThere (folder);
    }

    return own;
}

juce::FileSearchPath PluginScreening::foldersToSearch (juce::AudioPluginFormat& format,
                                                       const juce::FileSearchPath& searchPath)
{
    auto folders = searchPathOfFormat (format.getName(), searchPath);

    if (format.getName() != PluginCache::lv2FormatName)
        return folders;

    // Folders are compared as whole paths: a subfolder of a standard folder is not equal to it and
    // stays in the result.
    const auto alreadyRead = format.getDefaultLocationsToSearch();
    juce::FileSearchPath rest;

    for (int i = 0; i < folders.getNumPaths(); ++i)
    {
        bool read = false;

        for (int j = 0; j < alreadyRead.getNumPaths() && ! read; ++j)
            read = folders[i] == alreadyRead[j];

        if (! read)
            rest.add (folders[i]);
    }

    // May be empty when the standard folders were all there was. screen() still asks the format
    // then and takes what it reports, while findIdentifiedPlugins() skips the search.
    return rest;
}

bool PluginScreening::isSkippedPlugin (const juce::String& name)
{
    // An edition's name counts anywhere in the text, so "Corvella Delay" is skipped.
    if (name.trim().isEmpty() || findOwnEdition (name).isNotEmpty())
        return true;

    // System names must match as a whole, ignoring case: "audelay" is skipped, "AUDelay Pro" is
    // not.
    for (const auto* system : systemPluginNames)
        if (name.equalsIgnoreCase (system))
            return true;

    return false;
}

// A URI is no absolute path and comes back unchanged; "/Corvella/Echo.vst3" gives "Echo", so the
// folder's name cannot get the plug-in skipped.
juce::String PluginScreening::nameOfIdentifier (const juce::String& identifier)
{
    return juce::File::isAbsolutePath (identifier) ? juce::File (identifier).getFileNameWithoutExtension() : identifier;
}

juce::String PluginScreening::findOwnEdition (const juce::String& name)
{
    for (const auto* product : ownProductNames)
        if (name.containsIgnoreCase (product))
            return product;

    return {};
}

juce::String PluginScreening::findOwnEdition (const juce::PluginDescription& description)
{
    // The first of the three texts that holds an edition decides. The identifier is tested too,
    // since the name a plug-in reports may differ from that of its file.
    for (const auto& name :
         { description.name, description.descriptiveName, nameOfIdentifier (description.fileOrIdentifier) })
        if (const auto edition = findOwnEdition (name); edition.isNotEmpty())
            return edition;

    return {};
}

juce::String PluginScreening::findOwnEditionOfBinaries (const juce::File& fileOrBundle)
{
    // A path that does not exist is no directory either, and goes to readEdition() as a single
    // file.
    if (! fileOrBundle.isDirectory())
        return ProgramIdentity::readEdition (fileOrBundle);

    // Every file: a library keeps its note whatever it is named.
    FolderWalk::Request request;
    // Hidden files are walked too, so that a module is found even where its name hides it.
    request.includeHidden = true;
    FolderWalk::Limits limits;
    limits.maxDepth = maxBundleDepth;
    limits.maxEntries = maxBundleFiles;

    for (const auto& file : FolderWalk::find (fileOrBundle, request, limits).files)
        if (const auto edition = ProgramIdentity::readEdition (file); edition.isNotEmpty())
            return edition;

    return {};
}

// Begins in lower case because it continues a sentence: screen() puts the identifier and ": "
// before it.
juce::String PluginScreening::describeOwnPlugin (const juce::String& edition)
{
    return "it is one of the program's own plug-ins (" + edition + "), which it never loads into itself";
}

juce::String PluginScreening::makeKey (juce::AudioPluginFormat& format, const juce::String& identifier)
{
    return makeKey (format.getName(), identifier);
}

juce::String PluginScreening::makeKey (const juce::String& formatName, const juce::String& identifier)
{
    juce::String text;

    if (juce::File::isAbsolutePath (identifier))
        text = juce::File (identifier).getFileNameWithoutExtension();
    else
        text = identifier.fromFirstOccurrenceOf ("://", false, false);

    // Reached by an identifier without "://", such as "urn:x:amp", where fromFirstOccurrenceOf()
    // returns an empty text; the whole identifier then serves.
    if (text.isEmpty())
        text = identifier;

    return formatName + "_" + PluginCache::sanitise (text);
}

PluginScreening::List PluginScreening::screen (juce::AudioPluginFormatManager& formats,
                                               const juce::FileSearchPath& searchPath, juce::StringArray* refused)
{
    List list;
    EntryIndex index (list);

    // The outer loop sets the order of the list by hostedFormatNames, whatever order the manager
    // holds its formats in. A format of the manager not named there is passed over.
    for (const auto* formatName : PluginCache::hostedFormatNames)
    {
        for (auto* format : formats.getFormats())
        {
            if (format->getName() != formatName)
                continue;

            const auto folders = foldersToSearch (*format, searchPath);
            // VST3 bundles come from the bounded walk of findBundles(); another format runs its
            // own search, recursive and without asynchronous instantiation.
            const auto identifiers = format->getName() == PluginCache::vst3FormatName
                                         ? findBundles (*format, folders)
                                         : format->searchPathsForPlugins (folders, true, false);

            for (const auto& identifier : identifiers)
            {
                // A copy of the program's own VST3 module under another name is never examined.
                if (format->getName() == PluginCache::vst3FormatName)
                {
                    // Tests the files' contents, which the name test inside addScreened() cannot
                    // do, and must come before it so that a renamed copy never enters the list.
                    if (const auto edition = findOwnEditionOfBinaries (identifier); edition.isNotEmpty())
                    {
                        if (refused != nullptr)
                            refused->add (identifier + ": " + describeOwnPlugin (edition));

                        continue;
                    }
                }

                addScreened (index, format->getName(), identifier, nameOfIdentifier (identifier), refused);
            }
        }
    }

    return list;
}

juce::StringArray PluginScreening::findBundles (juce::AudioPluginFormat& format, const juce::FileSearchPath& searchPath)
{
    FolderWalk::Request request;
    // Relies on the format's name being its file extension: "VST3" gives "*.vst3".
    request.wildcard = "*." + format.getName().toLowerCase();
    request.listMatchingFolders = true;

    juce::StringArray bundles;
    // Holds paths with their links resolved, while the result keeps the path as found. If
    // /b/X.vst3 links to /a/X.vst3 and /a is searched first, only /a/X.vst3 is listed.
    std::set<juce::String> seen;

    for (int i = 0; i < searchPath.getNumPaths(); ++i)
        for (const auto& bundle : FolderWalk::find (searchPath[i], request).files)
            if (format.fileMightContainThisPluginType (bundle.getFullPathName())
                && seen.insert (UserFile::resolveLinks (bundle).getFullPathName()).second)
                bundles.add (bundle.getFullPathName());

    return bundles;
}

bool PluginScreening::addLv2Screening (List& list, const juce::File& folder, juce::StringArray* refused)
{
    const auto file = folder.getChildFile (lv2ScreeningFileName);

    // False tells a child that left no list from one that found nothing: an empty file gives true
    // and adds no entry.
    if (! file.existsAsFile())
        return false;

    juce::StringArray identifiers;
    identifiers.addLines (readListFile (file));
    identifiers.removeEmptyStrings();
    // Built over the entries already present, so an identifier listed twice, or added by an
    // earlier call, updates its entry and makes no second one.
    EntryIndex index (list);

    // LV2 names a plug-in by its identifier.
    for (const auto& identifier : identifiers)
        addScreened (index, PluginCache::lv2FormatName, identifier, identifier, refused);

    return true;
}

bool PluginScreening::writeLv2ScreeningFile (const juce::File& folder, const juce::StringArray& identifiers)
{
    // Kept out because addLv2Screening() would read such an identifier back as two.
    juce::StringArray kept;

    // An LV2 identifier is a URI, which holds no line break: one that does is none.
    for (const auto& identifier : identifiers)
        if (! identifier.containsAnyOf ("\r\n"))
            kept.add (identifier);

    return PluginCache::writeTextFile (folder.getChildFile (lv2ScreeningFileName), kept.joinIntoString (lineEnd));
}

// Relies on keys and identifiers free of line breaks. addScreened() refuses such identifiers; a
// caller that fills a list through addEntry() must see to it itself.
bool PluginScreening::writeScreeningFile (const juce::File& folder, const List& list)
{
    juce::String text;

    for (const auto& entry : list)
        text << entry.key << lineEnd << entry.identifier << lineEnd;

    return WholeFile::writeText (folder.getChildFile (screeningFileName), text);
}

PluginScreening::List PluginScreening::readScreeningFile (const juce::File& folder)
{
    juce::StringArray lines;
    // Empty lines are not removed here, unlike in addLv2Screening(): dropping one would pair the
    // following identifiers with the wrong keys.
    lines.addLines (readListFile (folder.getChildFile (screeningFileName)));

    List list;
    EntryIndex index (list);

    // Takes two lines at a time and leaves an odd last line: five lines give two entries. That
    // covers a key cut off from its identifier and the empty piece after the final line end. A
    // pair with an empty key is skipped whole, which keeps the pairing.
    for (int i = 0; i + 1 < lines.size(); i += 2)
        if (lines[i].isNotEmpty())
            index.add (lines[i], lines[i + 1]);

    return list;
}

juce::File PluginScreening::getMarkerFile (const juce::File& folder, const juce::String& key)
{
    return folder.getChildFile (key + PluginCache::fileExtension);
}

// Differs from the marker file only in its extension, so a reason file alone does not make
// findNextUnscanned() count the entry as done.
juce::File PluginScreening::getReasonFile (const juce::File& folder, const juce::String& key)
{
    return folder.getChildFile (key + reasonExtension);
}

std::optional<PluginScreening::Entry> PluginScreening::findNextUnscanned (const List& list, const juce::File& folder)
{
    // Without this test a missing folder would look like one without markers, and the first entry
    // would be returned on every call.
    if (! folder.isDirectory())
        return std::nullopt;

    // Starts from the top each time and remembers nothing: with A marked, B is next. The caller
    // must see that the marker gets created, or the same entry comes back again.
    for (const auto& entry : list)
        if (! getMarkerFile (folder, entry.key).existsAsFile())
            return entry;

    return std::nullopt;
}

juce::AudioPluginFormat* PluginScreening::findFormatOfKey (juce::AudioPluginFormatManager& formats,
                                                           const juce::String& key)
{
    // The underscore belongs to the test: without it a format named "VST" would also claim the key
    // "VST3_Echo".
    for (auto* format : formats.getFormats())
        if (key.startsWithIgnoreCase (format->getName() + "_"))
            return format;

    return nullptr;
}

bool PluginScreening::writeSearchPathFile (const juce::File& folder, const juce::FileSearchPath& searchPath)
{
    juce::String text;

    // Ends lines with "\n" alone, unlike the screening file; addLines() in readSearchPathFile()
    // accepts both.
    for (int i = 0; i < searchPath.getNumPaths(); ++i)
        text << searchPath[i].getFullPathName() << "\n";

    return PluginCache::writeTextFile (folder.getChildFile (searchPathFileName), text);
}

juce::FileSearchPath PluginScreening::readSearchPathFile (const juce::File& folder)
{
    juce::StringArray lines;
    lines.addLines (readListFile (folder.getChildFile (searchPathFileName)));

    juce::FileSearchPath path;

    // Empty and relative lines are dropped, and the order of the folders is kept. A missing file
    // gives an empty path.
    for (const auto& line : lines)
        if (juce::File::isAbsolutePath (line.trim()))
            path.addIfNotAlreadyThere (juce::File (line.trim()));

    return path;
}

void PluginScreening::findIdentifiedPlugins (juce::AudioPluginFormatManager& formats,
                                             const juce::FileSearchPath& searchPath)
{
    for (auto* format : formats.getFormats())
        if (format->getName() == PluginCache::lv2FormatName)
            if (const auto folders = foldersToSearch (*format, searchPath); folders.getNumPaths() > 0)
                format->searchPathsForPlugins (folders, true, false);
}
