#pragma once

// The plug-in cache: the folder "Plugins64" beside the settings file, in which the plug-in scanner
// leaves one small XML file per hosted plug-in description, and the facts about it that the
// scanner, the cache reader and the catalogue share: the formats the program hosts, the file
// names (the sanitising rule), the description files' content, and when a result file counts as
// a verified plug-in.
//
// A scan writes its files into a staging folder beside the cache ("Plugins64.scan") and replaces
// the cache with it only when the scan has finished, so a scan that is cut short leaves the cache
// of the last complete scan as it was.
//
// Pure functions and file operations; any thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace PluginCache
{
/** The cache folder's name beside the settings file. */
inline constexpr const char* folderName = "Plugins64";

/** The suffix of a scan's staging folder, and of the previous cache while it is being replaced. */
inline constexpr const char* stagingSuffix = ".scan";
inline constexpr const char* previousSuffix = ".previous";

/** The suffix of the folder beside the cache that links the LV2 bundles added one at a time
    (Lv2BundleLinks), through which they are handed to the LV2 format. */
inline constexpr const char* linksSuffix = ".links";

/** Every cache file ends so. */
inline constexpr const char* fileExtension = ".txt";

/** The hosted formats, in the order the scanner screens them and the reader reads their files. */
inline constexpr const char* vst3FormatName = "VST3";
inline constexpr const char* lv2FormatName = "LV2";
inline constexpr const char* hostedFormatNames[] = { vst3FormatName, lv2FormatName };

/** A result file longer than this many characters holds a verified plug-in; a shorter one (an
    empty marker left by a failed examination) a failed one. */
inline constexpr juce::int64 failedFileMaxLength = 4;

/** The characters the sanitising rule keeps. */
inline constexpr const char* sanitisedCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+";

/** The cache folder: the child "Plugins64" of the folder holding the settings file. */
juce::File getFolder();

/** The staging folder a scan of the given cache writes into. */
juce::File getStagingFolder (const juce::File& cacheFolder);

/** The folder of the links to the LV2 bundles the cache's plug-ins were added from. */
juce::File getLinksFolder (const juce::File& cacheFolder);

/** True for the names of the formats the program hosts ("VST3", "LV2"). */
bool isHostedFormat (const juce::String& formatName);

/** Keeps only the sanitising rule's characters (spaces and dots are dropped) and the printable
    characters beyond ASCII (so that "\u03bc-Law" keeps its first letter). */
juce::String sanitise (const juce::String& text);

/** An LV2 description with its texts decoded as UTF-8 where they hold UTF-8 bytes one character
    per byte: JUCE's LV2 format builds the name, maker and category from the library's UTF-8 bytes
    without decoding them ("\u03bc" arrives as "\u00ce\u00bc"), and caches written so hold them
    that way. A text that is not such a byte string is kept as it is. */
juce::PluginDescription decodeTexts (juce::PluginDescription description);

/** One text of an LV2 plug-in (its name, a parameter's or a program's name) decoded as above. */
juce::String decodeLv2Text (const juce::String& text);

/** The description file's name: format name + "_" + the sanitised description name + ".txt" (of
    the decoded texts). */
juce::String getDescriptionFileName (const juce::PluginDescription& description);

/** A description file is read only up to this size: a description takes well under a kilobyte. */
inline constexpr juce::int64 maxDescriptionFileBytes = 64 * 1024;

/** The most files plug-ins of one name are kept in: a name's first file and its numbered ones. */
inline constexpr int maxFilesOfOneName = 100;

/** The most channels a description may claim; larger counts are clamped. */
inline constexpr int maxChannels = 1024;

/** The description a cache file's text holds, or nothing when the text is not one. The files are
    outside data: a text is accepted only when it parses as one XML document without error (and
    nothing after it but comments and white space), has the root element "PLUGIN" (any letter
    case) and names one of the hosted formats; its texts are decoded (decodeTexts()) and its
    channel counts clamped to 0..maxChannels. */
std::optional<juce::PluginDescription> parseDescription (const juce::String& text);

/** The description a file of the cache holds (parseDescription()), or nothing when it holds none
    (a marker, a file longer than maxDescriptionFileBytes, or no description). */
std::optional<juce::PluginDescription> readDescriptionFile (const juce::File& file);

/** The file of the folder to write the description to: the file of its name
    (getDescriptionFileName()) unless that holds the description of another plug-in (by format,
    file-or-identifier and ids), else the first of the same name with "_2", "_3", ... before ".txt"
    that is free or holds this plug-in's. So the first plug-in of a name keeps the file a cache
    always gave it, and a second one of that name is kept beside it instead of replacing it (the
    readers take every file of the folder). A file that holds no description (a scan's marker) is
    free, as it always was. An empty File when maxFilesOfOneName files hold other plug-ins. */
juce::File findDescriptionFile (const juce::File& folder, const juce::PluginDescription& description);

/** The description as the cache files hold it, with its texts decoded: a UTF-8 XML document whose
    root is one "PLUGIN" element (JUCE's description XML). */
juce::String makeDescriptionText (const juce::PluginDescription& description);

/** An LV2 plug-in added with "Scan one file" may lie outside every folder the LV2 format
    searches: its description file also names the folder of its bundle, in this attribute of the
    root element (which JUCE's description reader passes over), so that the plug-in can be made
    wherever its bundle lies. */
inline constexpr const char* bundleAttribute = "lv2Bundle";

/** The description as makeDescriptionText() gives it, naming the bundle it was added from. */
juce::String makeDescriptionText (const juce::PluginDescription& description, const juce::File& bundle);

/** The bundle the cache names for the LV2 plug-in of this identifier: the folder the first of the
    folder's LV2 description files of that identifier names (bundleAttribute), when that is an
    absolute path; a null File when none names one. */
juce::File findAddedBundle (const juce::File& cacheFolder, const juce::String& identifier);

/** Replaces the file's content with the text (UTF-8, no byte-order mark). False when it cannot be
    written. */
bool writeTextFile (const juce::File& file, const juce::String& text);

/** True when the file exists and holds more than failedFileMaxLength bytes. */
bool isVerified (const juce::File& resultFile);

/** For a scan that wrote a plug-in under a numbered file of its name ("_2") while the cache gave
    it the name's first file: the two files of the staging folder change places, so that the
    plug-in the lists showed under its plain name, and patches name so, keeps that name whatever
    order the scan met the plug-ins of the name in. */
void keepFirstFilesOfNames (const juce::File& cacheFolder, const juce::File& stagingFolder);

/** Makes a finished scan's staging folder the cache (keepFirstFilesOfNames() first): the old cache is moved aside, the staging
    folder takes its name, and the old one is deleted. When the staging folder cannot take the
    name, the old cache is put back and the answer is false. */
bool replaceWithStaging (const juce::File& cacheFolder, const juce::File& stagingFolder);
} // namespace PluginCache
