#pragma once

// Makes JUCE's LV2 format know some plug-ins of one LV2 bundle that lies outside the folders it
// searches (a bundle added with "Scan one file"). The format's plug-in library reads the bundles
// of the folders it is handed, never a bundle by itself, and handing it the bundle's own parent
// folder would make it read every bundle beside it too (any of which may be damaged). Nor may it
// read the whole bundle: a copy of an installed bundle declares plug-ins the library knows
// already, and it must never meet one plug-in twice. So the format is handed a folder that holds a
// view of the bundle and nothing else: under a root folder, a folder holding a folder of the
// bundle's name with a link to each of the bundle's files and a manifest that declares the wanted
// plug-ins alone (Lv2Manifest::withPluginsOnly, its URIs pointing into the bundle itself).
//
// A view follows the bundle's content: its folder is named by a hash of the bundle's path, of the
// plug-ins wanted and of what the view holds (that manifest and the names of the bundle's files),
// so a bundle the user updated in place (a new manifest, a file renamed or added) gets a view of
// its own, never the old one. The library names the bundle by the view's path, through which it
// reads the plug-in's data files for as long as the plug-in is used: each process that takes a
// view holds it (a shared lock on its folder, FileLock) until it lets go or ends, and views that
// nobody holds are removed whenever a view is taken, so no process pulls a view from under
// another and views no longer used do not pile up.
//
// Any thread that may use the format (the message thread, or a scanner child's main thread).

#include <juce_audio_processors/juce_audio_processors.h>

namespace Lv2BundleLinks
{
/** The folder under root that holds the view of the bundle with the plug-ins of these identifiers
    alone as the bundle is now, made when missing and held by this process (see the file comment);
    a null File when the bundle is not an LV2 bundle (a folder holding "manifest.ttl"), no
    identifier is given, or the view cannot be made. The views under root that nobody holds are
    removed. */
juce::File getLinkFolder (const juce::File& bundle, const juce::StringArray& identifiers, const juce::File& root);

/** Hands the LV2 format the link folder of the bundle's plug-ins of these identifiers, so that the
    format knows them (and none of the bundle's others). False, with the format unchanged, when
    there is no link folder. */
bool makeKnown (juce::AudioPluginFormat& lv2Format, const juce::File& bundle, const juce::StringArray& identifiers,
                const juce::File& root);

/** Lets go of the views under root this process holds (before root is removed, or once the
    format they were handed to is gone). */
void release (const juce::File& root);

/** The text (what the plug-in library said) with every view of the bundle under root, named as a
    path or as a file URI (escaped or not), given as the bundle where it lies, and every file URI
    into the bundle given as a path, so that it names the bundle as the user knows it. */
juce::String withBundleWhereItLies (const juce::String& text, const juce::File& bundle, const juce::File& root);
} // namespace Lv2BundleLinks
