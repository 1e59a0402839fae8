#pragma once

// Makes JUCE's LV2 format know some plug-ins of one LV2 bundle that lies outside the folders it
// searches (a bundle added with "Scan one file"). The format's plug-in library reads the bundles
// of the folders it is handed, never a bundle by itself, and handing it the bundle's own parent
// folder would make it read every bundle beside it too (any of which may be damaged). Nor may it
// read the whole bundle: a copy of an installed bundle declares plug-ins the library knows
// already, and it must never meet one plug-in twice. So the format is handed a folder that holds a
// view of the bundle and nothing else: under a root folder, the folder named by a hash of the
// bundle's path and of the plug-ins wanted, holding a folder of the bundle's name with a link to
// each of the bundle's files and a manifest that declares the wanted plug-ins alone
// (Lv2Manifest::withPluginsOnly, its URIs pointing into the bundle itself). The library names the
// bundle by the view's path, through which it loads the plug-in's library and reads its data
// files for as long as the plug-in is used: a view, once made, stays (every process that uses the
// root takes the one it finds), so no process ever pulls it from under another.
//
// Any thread that may use the format (the message thread, or a scanner child's main thread).

#include <juce_audio_processors/juce_audio_processors.h>

namespace Lv2BundleLinks
{
/** The folder under root that holds the view of the bundle with the plug-ins of these identifiers
    alone, made when missing; a null File when the bundle is not an LV2 bundle (a folder holding
    "manifest.ttl"), no identifier is given, or the view cannot be made. */
juce::File getLinkFolder (const juce::File& bundle, const juce::StringArray& identifiers, const juce::File& root);

/** Hands the LV2 format the link folder of the bundle's plug-ins of these identifiers, so that the
    format knows them (and none of the bundle's others). False, with the format unchanged, when
    there is no link folder. */
bool makeKnown (juce::AudioPluginFormat& lv2Format, const juce::File& bundle, const juce::StringArray& identifiers,
                const juce::File& root);

/** The text (what the plug-in library said) with the view of the bundle for these identifiers,
    plain or as a file URI, given as the bundle where it lies, so that it names the bundle where
    the user put it. */
juce::String withBundleWhereItLies (const juce::String& text, const juce::File& bundle,
                                    const juce::StringArray& identifiers, const juce::File& root);
} // namespace Lv2BundleLinks
