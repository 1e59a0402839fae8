#pragma once

// LV2 bundles as the scanner reads them, one at a time and through the LV2 library directly (not
// JUCE's LV2 format, which reads every bundle of the system at once when it is made):
//  - the listing of a safe scan's child names each bundle in a progress file before it reads it, so
//    that when a damaged bundle takes the child down the scan can say which bundle it was;
//  - "Scan one file" finds the bundle a chosen folder or file belongs to and the plug-ins that
//    bundle alone declares.
// A folder is a bundle when it holds "manifest.ttl".
//
// Any thread, one world per call; nothing is shared.

#include <juce_core/juce_core.h>

#include <optional>

namespace Lv2Bundles
{
inline constexpr const char* manifestName = "manifest.ttl";

/** The standard LV2 folders, as JUCE's LV2 format searches them on this platform. */
juce::FileSearchPath getStandardFolders();

/** True when the folder holds a "manifest.ttl". */
bool isBundle (const juce::File& folder);

/** The bundle a chosen path belongs to: the folder itself, or the nearest folder above a file or
    folder that is a bundle; nothing when there is none. */
std::optional<juce::File> findBundleOf (const juce::File& chosen);

/** The bundles of a search-path folder: the folder itself when it is one, else its bundles one
    level down (where the LV2 library looks), in name order. */
juce::Array<juce::File> findBundlesIn (const juce::File& folder);

/** The identifiers (URIs) of the plug-ins that the bundle's manifest declares, read in a world of
    their own (no other bundle is read); none when the library may not read the manifest
    (Lv2Manifest::findReadHazard()). */
juce::StringArray listPluginsOfBundle (const juce::File& bundle);

/** Why the library of the bundle's plug-in of this identifier cannot be loaded, in the loader's
    own words: "its library PATH is missing", or "its library PATH could not be loaded: " and what
    the dynamic loader said (dlerror(), e.g. "invalid ELF header"); empty when it loads, or when the
    bundle does not declare the plug-in or its library, or the library may not read its manifest. Loads the library (running its
    initialisers) and unloads it: only for a process that would load it anyway, the scanner's
    child. */
juce::String findLibraryProblem (const juce::File& bundle, const juce::String& identifier);

/** Lists the plug-ins of every bundle of the folders, each bundle read once (however many folders
    reach it), in order. Before a bundle is read its path is written to the progress file as its
    last line; the file is deleted when the listing has ended, so a file left behind names, in its
    last line, the bundle that ended the process. */
juce::StringArray listPlugins (const juce::FileSearchPath& folders, const juce::File& progressFile);
} // namespace Lv2Bundles
