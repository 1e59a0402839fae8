#include "rack/scanner/Lv2BundleLinks.h"

#include "rack/hosted/PluginCache.h"
#include "rack/scanner/Lv2Bundles.h"
#include "rack/scanner/Lv2Manifest.h"

namespace
{
/** Where the link folder lies under root, whether or not it exists: named by the bundle and by
    the plug-ins it shows, so that a view is never changed once made. */
juce::File placeOf (const juce::File& bundle, juce::StringArray identifiers, const juce::File& root)
{
    identifiers.sort (false);
    identifiers.removeDuplicates (false);
    const auto key = bundle.getFullPathName() + "\n" + identifiers.joinIntoString ("\n");
    return root.getChildFile (juce::String::toHexString (key.hashCode64()));
}

/** Makes the view of the bundle in a folder of its own beside the place, then gives it the place
    name; one made meanwhile by another process is taken instead. */
bool makeView (const juce::File& bundle, const juce::StringArray& identifiers, const juce::File& place)
{
    const auto manifest = Lv2Manifest::withPluginsOnly (bundle, identifiers);

    if (manifest.isEmpty() || ! place.getParentDirectory().createDirectory().wasOk())
        return false;

    const auto making = place.getSiblingFile (
        place.getFileName() + ".making-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    const auto view = making.getChildFile (bundle.getFileName());
    bool made = view.createDirectory().wasOk();

    for (const auto& entry :
         bundle.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (made && entry.getFileName() != Lv2Bundles::manifestName)
            made = entry.createSymbolicLink (view.getChildFile (entry.getFileName()), false);

    made = made && PluginCache::writeTextFile (view.getChildFile (Lv2Bundles::manifestName), manifest);
    made = made && making.moveFileTo (place);
    making.deleteRecursively (false);
    return made || Lv2Bundles::isBundle (place.getChildFile (bundle.getFileName()));
}
} // namespace

juce::File Lv2BundleLinks::getLinkFolder (const juce::File& bundle, const juce::StringArray& identifiers,
                                          const juce::File& root)
{
    if (! Lv2Bundles::isBundle (bundle) || identifiers.isEmpty() || root == juce::File())
        return {};

    const auto place = placeOf (bundle, identifiers, root);

    // Made by this process or another: a view already there is taken as it is, never replaced.
    if (Lv2Bundles::isBundle (place.getChildFile (bundle.getFileName())))
        return place;

    return makeView (bundle, identifiers, place) ? place : juce::File();
}

bool Lv2BundleLinks::makeKnown (juce::AudioPluginFormat& lv2Format, const juce::File& bundle,
                                const juce::StringArray& identifiers, const juce::File& root)
{
    const auto folder = getLinkFolder (bundle, identifiers, root);

    if (folder == juce::File())
        return false;

    lv2Format.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false);
    return true;
}

juce::String Lv2BundleLinks::withBundleWhereItLies (const juce::String& text, const juce::File& bundle,
                                                    const juce::StringArray& identifiers, const juce::File& root)
{
    const auto linked = placeOf (bundle, identifiers, root).getFullPathName() + "/";
    const auto real = bundle.getParentDirectory().getFullPathName() + "/";
    return text.replace ("file://" + linked, real).replace (linked, real);
}
