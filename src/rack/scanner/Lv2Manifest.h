#pragma once

// The "manifest.ttl" of one LV2 bundle, read through the Turtle reader the LV2 library itself
// uses (serd), once TurtleObjectStarts has found nothing in it that would make that reader fault:
//  - why a manifest cannot be read, with the line and column where its reader stopped, so that a
//    bundle whose manifest is damaged is refused for that reason, not for declaring no plug-in;
//  - the manifest made over so that it declares only some of the bundle's plug-ins: a bundle
//    added with "Scan one file" may hold plug-ins that the plug-in folders hold already (a copy of
//    an installed bundle), and the LV2 library is handed only those that are new, so that it never
//    meets one plug-in twice.
//
// Any thread; nothing is shared.

#include <juce_core/juce_core.h>

#include <string>

namespace Lv2Manifest
{
/** A manifest is read only up to this size; a manifest of a hundred plug-ins takes a few
    kilobytes. */
inline constexpr juce::int64 maxManifestBytes = 4 * 1024 * 1024;

/** Why the bundle's manifest cannot be read: "its manifest PATH could not be read (line L, column
    C: what the reader said)", or that it is missing or too large; empty when it reads. */
juce::String findReadProblem (const juce::File& bundle);

/** Why the LV2 library may not be handed the bundle's manifest: it is missing, too large or
    cannot be loaded, or it holds what would make the Turtle reader fault (TurtleObjectStarts), in
    the words of findReadProblem(); empty when the library may read it. */
juce::String findReadHazard (const juce::File& bundle);

/** The bundle's manifest as N-Triples (which the Turtle reader reads) with every URI absolute,
    relative ones resolved against the bundle's folder, declaring only the plug-ins of these
    identifiers: statements about the bundle's other plug-ins, and about what applies to them (their
    presets), are left out. Empty when the manifest cannot be read. */
juce::String withPluginsOnly (const juce::File& bundle, const juce::StringArray& identifiers);

/** findReadProblem() of a manifest's text, as the bundle's manifest. */
juce::String findTextProblem (const std::string& text, const juce::File& bundle);

/** withPluginsOnly() of a manifest's text, as the bundle's manifest. */
juce::String filterText (const std::string& text, const juce::File& bundle, const juce::StringArray& identifiers);
} // namespace Lv2Manifest
