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
