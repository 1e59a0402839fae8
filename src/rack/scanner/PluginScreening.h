#pragma once

// The first half of a plug-in scan: the screening. It lists every plug-in file or identifier that
// the hosted formats (VST3, through FolderWalk, then LV2) find in the search path, each under a key (the format's
// name, "_", a sanitised text: the file name without extension of a VST3 bundle, the URI without
// its scheme of an LV2 plug-in), writes the list to "screening.txt" in the scan's folder, and
// finds the next entry still to examine. An entry is done once its marker file (its key + ".txt")
// exists in the scan's folder: the examination creates it empty before it loads the plug-in, so
// an empty marker marks a plug-in that failed, crashed or hung.
//
// "screening.txt": UTF-8, two lines per entry, each ended by "\r\n": the key, then the identifier.
//
// The search path: the formats' standard folders (unless left out), the folders of the
// environment variables VST3_PATH and LV2_PATH, and the user's plug-in folders (setting
// "pluginFolders64").
//
// Message thread or the scanner's thread; JUCE's plug-in formats are used from one thread at a
// time.

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace PluginScreening
{
inline constexpr const char* screeningFileName = "screening.txt";

/** The search path of the screening, one folder per line, for the examining child: a format that
    describes plug-ins by identifier (LV2) must search the same folders to find them. */
inline constexpr const char* searchPathFileName = "searchpath.txt";

/** The LV2 plug-ins a child found ("screen-lv2"), one identifier a line, for the screening. */
inline constexpr const char* lv2ScreeningFileName = "screening-lv2.txt";

/** The LV2 bundles the child has begun to read, one a line: the last names the bundle it was
    reading when it ended without a list. */
inline constexpr const char* lv2ProgressFileName = "screening-lv2-reading.txt";

/** The environment variables whose folders are searched besides the standard ones. */
inline constexpr const char* vst3PathVariable = "VST3_PATH";
inline constexpr const char* lv2PathVariable = "LV2_PATH";

/** One plug-in to examine. */
struct Entry
{
    juce::String key;
    juce::String identifier;

    bool operator== (const Entry& other) const noexcept { return key == other.key && identifier == other.identifier; }
};

/** Entries in screening order; keys are unique ignoring case. */
using List = std::vector<Entry>;

/** Sets list[key] = identifier: a key equal to an earlier one (ignoring case) replaces that
    entry's identifier in place; any other is appended. */
void addEntry (List& list, const juce::String& key, const juce::String& identifier);

/** The user's plug-in folders from the settings file on disk (setting "pluginFolders64"). */
juce::StringArray readUserFolders();

/** The folders to search: the formats' standard folders when asked for, then VST3_PATH and LV2_PATH
    when set, then the user's folders. */
juce::FileSearchPath makeSearchPath (juce::AudioPluginFormatManager& formats, const juce::StringArray& userFolders,
                                     bool includeStandardFolders);

/** True for plug-ins never screened: an empty name, the program's own editions, and the
    operating system's own plug-ins. */
bool isSkippedPlugin (const juce::String& name);

/** The name an identifier is screened by: the file name, without its extension, of a plug-in file
    or bundle (the folders above it name no plug-in), or the identifier itself (an LV2 URI). */
juce::String nameOfIdentifier (const juce::String& identifier);

/** The edition ("Corvella", "Dunmerro") whose name the text holds, ignoring case, as
    isSkippedPlugin() finds it; empty when it holds neither. */
juce::String findOwnEdition (const juce::String& name);

/** The edition when the plug-in is one of the program's own, by its name or by its identifier
    (nameOfIdentifier()); empty otherwise. The program never loads its own plug-ins into itself:
    two copies of its code in one process share the process's settings, log and handlers. */
juce::String findOwnEdition (const juce::PluginDescription& description);

/** The edition when a file, or a file of the bundle (a VST3 bundle's module, an LV2 bundle's
    library), is one of the program's own binaries under whatever name (ProgramIdentity): read from
    the files, none of which is loaded. Empty otherwise. A bundle is read maxBundleDepth folders
    down, maxBundleFiles files at most. */
juce::String findOwnEditionOfBinaries (const juce::File& fileOrBundle);
inline constexpr int maxBundleDepth = 4;
inline constexpr int maxBundleFiles = 2000;

/** Why one of the program's own plug-ins (of the edition findOwnEdition() named) is neither added
    nor loaded. */
juce::String describeOwnPlugin (const juce::String& edition);

/** The key of an identifier of the format. */
juce::String makeKey (juce::AudioPluginFormat& format, const juce::String& identifier);

/** The folders of the search path that a format searches: an LV2 folder holds ".lv2" bundles
    (or is one) and nothing else is given to the LV2 format, whose plug-in library reports every
    other folder as an error; the VST3 format searches every folder but those that hold LV2 bundles
    and no ".vst3" ones. */
juce::FileSearchPath searchPathOfFormat (const juce::String& formatName, const juce::FileSearchPath& searchPath);

/** The folders to hand the format's search: its own folders of the path, less those it read when
    it was made (the LV2 format reads its standard folders at once, and reading them again makes
    its library report every plug-in there a second time). */
juce::FileSearchPath foldersToSearch (juce::AudioPluginFormat& format, const juce::FileSearchPath& searchPath);

/** The key of an identifier of the format of that name. */
juce::String makeKey (const juce::String& formatName, const juce::String& identifier);

/** Screens the search path with every hosted format of the manager, in its order, each in its own
    folders (foldersToSearch()). An identifier the screening file cannot keep (a name with a line
    break), and a VST3 bundle of the program's own binaries (findOwnEditionOfBinaries()), are left
    out, with their reason in refused. */
List screen (juce::AudioPluginFormatManager& formats, const juce::FileSearchPath& searchPath,
             juce::StringArray* refused = nullptr);

/** The plug-in bundles of a file format (VST3) in the search path's folders, each real bundle
    listed once (under the first path that reaches it):
    folders and files named "*.vst3", found by FolderWalk's bounded walk (links that lead back,
    /proc and the like end it as they end every walk of a user's folders). */
juce::StringArray findBundles (juce::AudioPluginFormat& format, const juce::FileSearchPath& searchPath);

/** Adds the LV2 identifiers a child listed into the folder's lv2ScreeningFileName to the list
    (after its VST3 entries), leaving out those the list cannot keep (with their reason in
    refused) and the skipped ones. False when the child's file is missing. */
bool addLv2Screening (List& list, const juce::File& folder, juce::StringArray* refused = nullptr);

/** Writes the child's list of LV2 identifiers; false when it cannot be written. */
bool writeLv2ScreeningFile (const juce::File& folder, const juce::StringArray& identifiers);

/** Writes "screening.txt" into the folder; false when it cannot be written. */
bool writeScreeningFile (const juce::File& folder, const List& list);

/** Reads "screening.txt" back from the folder; empty when there is none. */
List readScreeningFile (const juce::File& folder);

/** Writes and reads "searchpath.txt". */
bool writeSearchPathFile (const juce::File& folder, const juce::FileSearchPath& searchPath);
juce::FileSearchPath readSearchPathFile (const juce::File& folder);

/** Lets every format that names plug-ins by identifier rather than by file (LV2) search its own
    folders of the path, so that it knows the plug-ins there. */
void findIdentifiedPlugins (juce::AudioPluginFormatManager& formats, const juce::FileSearchPath& searchPath);

/** The marker file of a key in the folder. */
juce::File getMarkerFile (const juce::File& folder, const juce::String& key);

/** The file in which the examination of a key that failed keeps why (what the plug-in or its
    format's library said last): the key + reasonExtension, which no cache reader takes. */
inline constexpr const char* reasonExtension = ".reason";
juce::File getReasonFile (const juce::File& folder, const juce::String& key);

/** The first entry whose marker file does not exist yet; nothing when every entry is done or the
    folder does not exist. */
std::optional<Entry> findNextUnscanned (const List& list, const juce::File& folder);

/** The hosted format a key names by its prefix ("VST3_", "LV2_", ignoring case), or null. */
juce::AudioPluginFormat* findFormatOfKey (juce::AudioPluginFormatManager& formats, const juce::String& key);
} // namespace PluginScreening
