#include "rack/scanner/SinglePluginFile.h"

#include "platform/PrivateTemporaryFolder.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/Lv2Bundles.h"
#include "rack/scanner/PluginExaminer.h"
#include "rack/scanner/ScannerChild.h"

namespace
{
void addFound (juce::Array<juce::PluginDescription>& all, const juce::OwnedArray<juce::PluginDescription>& found)
{
    for (const auto* description : found)
        all.add (*description);
}

/** The LV2 format's descriptions of the bundle's plug-ins. The format knows the bundles of the
    standard folders; any other bundle is shown to it alone, through a folder holding a link to it
    (handing it the bundle's own folder would make it read every bundle beside it). */
juce::Array<juce::PluginDescription> describeLv2Bundle (const juce::File& bundle)
{
    juce::Array<juce::PluginDescription> all;
    const auto identifiers = Lv2Bundles::listPluginsOfBundle (bundle);

    if (identifiers.isEmpty())
        return all;

    juce::LV2PluginFormat lv2;
    juce::OwnedArray<juce::PluginDescription> found;
    lv2.findAllTypesForFile (found, identifiers[0]);

    // The library reads a plug-in's data files when it is described: the link stays until then.
    // The folder is this call's alone (another process may be describing a bundle at the same
    // time, and would otherwise share, and delete, the folder).
    const auto links = found.isEmpty() ? PrivateTemporaryFolder::make ("pelvanore-lv2-bundle-") : juce::File();

    if (links != juce::File() && bundle.createSymbolicLink (links.getChildFile (bundle.getFileName()), false))
        lv2.searchPathsForPlugins (juce::FileSearchPath (links.getFullPathName()), false, false);

    for (const auto& identifier : identifiers)
    {
        found.clear();
        lv2.findAllTypesForFile (found, identifier);
        addFound (all, found);
    }

    if (links != juce::File())
        links.deleteRecursively();

    return all;
}
} // namespace

juce::Array<juce::PluginDescription> SinglePluginFile::describe (const juce::File& chosen)
{
    if (const auto bundle = Lv2Bundles::findBundleOf (chosen))
        return describeLv2Bundle (*bundle);

    juce::Array<juce::PluginDescription> all;
    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;

    if (vst3.fileMightContainThisPluginType (chosen.getFullPathName()))
        vst3.findAllTypesForFile (found, chosen.getFullPathName());

    addFound (all, found);
    return all;
}

int SinglePluginFile::writeDescriptions (const juce::Array<juce::PluginDescription>& descriptions,
                                         const juce::File& folder, juce::Array<juce::PluginDescription>* written)
{
    if (descriptions.isEmpty() || ! folder.createDirectory().wasOk())
        return 0;

    int count = 0;

    for (const auto& description : descriptions)
    {
        if (const auto file = PluginCache::findDescriptionFile (folder, description);
            file != juce::File() && PluginCache::writeTextFile (file, PluginCache::makeDescriptionText (description)))
        {
            ++count;

            if (written != nullptr)
                written->add (description);
        }
    }

    return count;
}

int SinglePluginFile::addToCache (const juce::File& chosen, const juce::File& cacheFolder,
                                  const juce::String& standalonePath, int timeoutMs,
                                  juce::Array<juce::PluginDescription>* added)
{
    const auto bundle = Lv2Bundles::findBundleOf (chosen);

    if (! bundle.has_value())
        return writeDescriptions (describe (chosen), cacheFolder, added);

    if (standalonePath.isEmpty())
        return 0;

    // The child writes into a folder of this call's own; what it wrote is then copied. Another
    // instance may be adding a file at the same time: a shared folder would be emptied under it.
    const auto written = PrivateTemporaryFolder::make ("pelvanore-described-");

    if (written == juce::File())
        return 0;

    juce::ChildProcess child;

    if (child.start (juce::StringArray { standalonePath, ScannerChild::describeLv2Argument, bundle->getFullPathName(),
                                         written.getFullPathName() },
                     0)
        && ! child.waitForProcessToFinish (timeoutMs))
    {
        child.kill();
        child.waitForProcessToFinish (timeoutMs);
    }

    int count = 0;

    if (cacheFolder.createDirectory().wasOk())
    {
        for (const auto& file :
             written.findChildFiles (juce::File::findFiles, false,
                                     juce::String (PluginCache::lv2FormatName) + "_*" + PluginCache::fileExtension))
        {
            if (const auto description = PluginCache::readDescriptionFile (file))
                if (const auto kept = PluginCache::findDescriptionFile (cacheFolder, *description);
                    kept != juce::File() && file.copyFileTo (kept))
                {
                    ++count;

                    if (added != nullptr)
                        added->add (*description);
                }
        }
    }

    written.deleteRecursively();
    return count;
}
