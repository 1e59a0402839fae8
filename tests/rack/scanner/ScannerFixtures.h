#pragma once

// The project's test plug-ins (tests/plugin/hosted) as the scanner tests see them: their folders,
// the identifiers they have, and a scanner set up to screen only them (the LV2 format lists every
// plug-in installed on the machine, whatever folders it is given).

#include "rack/hosted/PluginCache.h"
#include "rack/scanner/PluginScanner.h"
#include "support/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>

namespace fixtures
{
inline juce::File testPluginFolder (const char* group)
{
    return juce::File (PELVANORE_TEST_PLUGINS).getChildFile (group);
}

/** The folders a scan of a group searches: its VST3 and its LV2 folder. */
inline juce::StringArray testPluginFolders (std::initializer_list<const char*> groups)
{
    juce::StringArray folders;
    for (const auto* group : groups)
    {
        folders.add (testPluginFolder (group).getChildFile ("VST3").getFullPathName());
        folders.add (testPluginFolder (group).getChildFile ("LV2").getFullPathName());
    }
    return folders;
}

inline constexpr const char* testPluginUriPrefix = "https://pelvanore.example/tests/";

/** The name both plug-ins of makeNamesakeLv2Folder() have. */
inline constexpr const char* namesakeName = "Pelvanore Test Gain";

/** Makes the folder an LV2 folder of two plug-ins of one name: copies of the test gain effect
    ("Pelvanore Test Gain", URI ending "Tgan") and of the mono effect (URI ending "Tmno"), the latter
    named "Pelvanore Test Gain" too in its data file. Both can be made and played; only the gain
    effect halves what it plays. */
inline juce::File makeNamesakeLv2Folder (const juce::File& folder)
{
    const auto good = testPluginFolder ("good").getChildFile ("LV2");
    folder.createDirectory();
    good.getChildFile ("Pelvanore Test Gain.lv2").copyDirectoryTo (folder.getChildFile ("Pelvanore Test Gain.lv2"));

    const auto mono = folder.getChildFile ("Pelvanore Test Mono.lv2");
    good.getChildFile ("Pelvanore Test Mono.lv2").copyDirectoryTo (mono);

    const auto data = mono.getChildFile ("dsp.ttl");
    data.replaceWithText (data.loadFileAsString().replace ("doap:name \"Pelvanore Test Mono\"",
                                                           "doap:name \"" + juce::String (namesakeName) + "\""));
    return folder;
}

/** True for the identifiers of the project's test plug-ins. */
inline bool isTestPlugin (const juce::String& identifier)
{
    return identifier.startsWith (testPluginUriPrefix) || identifier.startsWith (PELVANORE_TEST_PLUGINS);
}

inline PluginScanner::Options testScanOptions (const juce::File& cache, std::initializer_list<const char*> groups)
{
    PluginScanner::Options options;
    options.cacheFolder = cache;
    options.userFolders = testPluginFolders (groups);
    options.readUserFoldersFromSettings = false;
    options.includeStandardFolders = false;
    options.acceptIdentifier = isTestPlugin;
    // A scan waits out the timeout only for the hanging test plug-in (in the "bad" group), twice,
    // so that scan keeps it short; elsewhere it only has to outlast a child that a loaded machine
    // starts slowly, and a good plug-in counted as hanging would fail the test.
    const bool withHangingPlugin =
        std::any_of (groups.begin(), groups.end(), [] (const char* group) { return juce::String (group) == "bad"; });
    options.childTimeoutMs = withHangingPlugin ? 8000 : 30000;
    options.progressIntervalMs = 1000;
    return options;
}

/** Drains the scanner's console while it runs (delivering messages for a fast scan); the lines. */
inline juce::StringArray runScan (PluginScanner& scanner, int timeoutMs = 120000)
{
    juce::StringArray lines;
    juce::String line;

    pumpMessagesUntil (
        [&] {
            while (scanner.popConsoleLine (line))
                lines.add (line);
            return ! scanner.isScanning();
        },
        timeoutMs);

    while (scanner.popConsoleLine (line))
        lines.add (line);

    return lines;
}
} // namespace fixtures
