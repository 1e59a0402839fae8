#include "rack/scanner/Lv2BundleLinks.h"

#include "rack/scanner/Lv2Bundles.h"

namespace
{
/** Where the bundle's link folder lies under root, whether or not it exists. */
juce::File placeOf (const juce::File& bundle, const juce::File& root)
{
    return root.getChildFile (juce::String::toHexString (bundle.getFullPathName().hashCode64()));
}
} // namespace

juce::File Lv2BundleLinks::getLinkFolder (const juce::File& bundle, const juce::File& root)
{
    if (! Lv2Bundles::isBundle (bundle) || root == juce::File())
        return {};

    const auto folder = placeOf (bundle, root);
    const auto link = folder.getChildFile (bundle.getFileName());

    // Made by this process or another: a link already there is taken as it is, never replaced.
    if (! link.isSymbolicLink())
        if (! folder.createDirectory().wasOk() || ! bundle.createSymbolicLink (link, false))
            if (! link.isSymbolicLink())
                return {};

    return link.getLinkedTarget() == bundle ? folder : juce::File();
}

bool Lv2BundleLinks::makeKnown (juce::AudioPluginFormat& lv2Format, const juce::File& bundle, const juce::File& root)
{
    const auto folder = getLinkFolder (bundle, root);

    if (folder == juce::File())
        return false;

    lv2Format.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false, false);
    return true;
}

juce::String Lv2BundleLinks::withBundleWhereItLies (const juce::String& text, const juce::File& bundle,
                                                    const juce::File& root)
{
    const auto linked = placeOf (bundle, root).getFullPathName() + "/";
    const auto real = bundle.getParentDirectory().getFullPathName() + "/";
    return text.replace ("file://" + linked, real).replace (linked, real);
}
