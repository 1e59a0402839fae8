#pragma once

// Makes JUCE's LV2 format know the plug-ins of one LV2 bundle that lies outside the folders it
// searches (a bundle added with "Scan one file"). The format's plug-in library reads the bundles
// of the folders it is handed, never a bundle by itself, and handing it the bundle's own parent
// folder would make it read every bundle beside it too (any of which may be damaged). So the
// format is handed a folder that holds a link to that bundle and nothing else: under a root
// folder, the folder named by a hash of the bundle's path, holding a link of the bundle's name.
// The library then names the bundle by the link's path, through which it loads the plug-in's
// library and reads its data files for as long as the plug-in is used: a link, once made, stays
// (every process that uses the root takes the one it finds), so no process ever pulls it from
// under another.
//
// Any thread that may use the format (the message thread, or a scanner child's main thread).

#include <juce_audio_processors/juce_audio_processors.h>

namespace Lv2BundleLinks
{
/** The folder under root that links the bundle alone, made with its link when missing; a null
    File when the bundle is not an LV2 bundle (a folder holding "manifest.ttl") or the folder or
    its link cannot be made, or a link there leads elsewhere. */
juce::File getLinkFolder (const juce::File& bundle, const juce::File& root);

/** Hands the LV2 format the bundle's link folder under root, so that the format knows the
    bundle's plug-ins. False, with the format unchanged, when there is no link folder. */
bool makeKnown (juce::AudioPluginFormat& lv2Format, const juce::File& bundle, const juce::File& root);

/** The text (what the plug-in library said) with the bundle's link folder, plain or as a file URI,
    given as the folder the bundle lies in, so that it names the bundle where the user put it. */
juce::String withBundleWhereItLies (const juce::String& text, const juce::File& bundle, const juce::File& root);
} // namespace Lv2BundleLinks
