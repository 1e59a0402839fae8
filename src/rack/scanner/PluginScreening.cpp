#include "rack/scanner/PluginScreening.h"

#include "platform/WholeFile.h"
#include "rack/hosted/PluginCache.h"
#include "rack/settings/SettingsKeys.h"
#include "rack/settings/SettingsOptions.h"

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
} // namespace

void PluginScreening::addEntry (List& list, const juce::String& key, const juce::String& identifier)
{
    for (auto& entry : list)
    {
        if (entry.key.equalsIgnoreCase (key))
        {
            entry.identifier = identifier;
            return;
        }
    }

    list.push_back ({ key, identifier });
}

juce::StringArray PluginScreening::readUserFolders()
{
    const auto settings = makeSettingsOptions (PELVANORE_PRODUCT_NAME);
    const auto text = settings->getUserSettings()->getValue (SettingsKeys::pluginFolders);

    juce::StringArray folders;
    folders.addTokens (text, ";", "\"");
    folders.trim();
    folders.removeEmptyStrings();
    return folders;
}

juce::FileSearchPath PluginScreening::makeSearchPath (juce::AudioPluginFormatManager& formats,
                                                      const juce::StringArray& userFolders, bool includeStandardFolders)
{
    juce::FileSearchPath path;

    if (includeStandardFolders)
        for (auto* format : formats.getFormats())
            for (int i = 0; i < format->getDefaultLocationsToSearch().getNumPaths(); ++i)
                path.addIfNotAlreadyThere (format->getDefaultLocationsToSearch()[i]);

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

    return rest;
}

bool PluginScreening::isSkippedPlugin (const juce::String& name)
{
    if (name.trim().isEmpty())
        return true;

    for (const auto* product : ownProductNames)
        if (name.containsIgnoreCase (product))
            return true;

    for (const auto* system : systemPluginNames)
        if (name.equalsIgnoreCase (system))
            return true;

    return false;
}

juce::String PluginScreening::makeKey (juce::AudioPluginFormat& format, const juce::String& identifier)
{
    juce::String text;

    if (juce::File::isAbsolutePath (identifier))
        text = juce::File (identifier).getFileNameWithoutExtension();
    else
        text = identifier.fromFirstOccurrenceOf ("://", false, false);

    if (text.isEmpty())
        text = identifier;

    return format.getName() + "_" + PluginCache::sanitise (text);
}

PluginScreening::List PluginScreening::screen (juce::AudioPluginFormatManager& formats,
                                               const juce::FileSearchPath& searchPath)
{
    List list;

    for (const auto* formatName : PluginCache::hostedFormatNames)
    {
        for (auto* format : formats.getFormats())
        {
            if (format->getName() != formatName)
                continue;

            for (const auto& identifier :
                 format->searchPathsForPlugins (foldersToSearch (*format, searchPath), true, false))
            {
                if (isSkippedPlugin (format->getNameOfPluginFromIdentifier (identifier)))
                    continue;

                addEntry (list, makeKey (*format, identifier), identifier);
            }
        }
    }

    return list;
}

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
    lines.addLines (folder.getChildFile (screeningFileName).loadFileAsString());

    List list;

    for (int i = 0; i + 1 < lines.size(); i += 2)
        if (lines[i].isNotEmpty())
            addEntry (list, lines[i], lines[i + 1]);

    return list;
}

juce::File PluginScreening::getMarkerFile (const juce::File& folder, const juce::String& key)
{
    return folder.getChildFile (key + PluginCache::fileExtension);
}

juce::File PluginScreening::getReasonFile (const juce::File& folder, const juce::String& key)
{
    return folder.getChildFile (key + reasonExtension);
}

std::optional<PluginScreening::Entry> PluginScreening::findNextUnscanned (const List& list, const juce::File& folder)
{
    if (! folder.isDirectory())
        return std::nullopt;

    for (const auto& entry : list)
        if (! getMarkerFile (folder, entry.key).existsAsFile())
            return entry;

    return std::nullopt;
}

juce::AudioPluginFormat* PluginScreening::findFormatOfKey (juce::AudioPluginFormatManager& formats,
                                                           const juce::String& key)
{
    for (auto* format : formats.getFormats())
        if (key.startsWithIgnoreCase (format->getName() + "_"))
            return format;

    return nullptr;
}

bool PluginScreening::writeSearchPathFile (const juce::File& folder, const juce::FileSearchPath& searchPath)
{
    juce::String text;

    for (int i = 0; i < searchPath.getNumPaths(); ++i)
        text << searchPath[i].getFullPathName() << "\n";

    return PluginCache::writeTextFile (folder.getChildFile (searchPathFileName), text);
}

juce::FileSearchPath PluginScreening::readSearchPathFile (const juce::File& folder)
{
    juce::StringArray lines;
    lines.addLines (folder.getChildFile (searchPathFileName).loadFileAsString());

    juce::FileSearchPath path;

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
