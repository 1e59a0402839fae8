#include "rack/scanner/SinglePluginFile.h"

#include "platform/PrivateTemporaryFolder.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/Lv2BundleLinks.h"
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

/** Makes the LV2 format know the bundle's plug-ins: those of the standard folders it knows from
    the start, any other bundle is handed to it alone, through a link under root (Lv2BundleLinks). */
void makeBundleKnown (juce::LV2PluginFormat& lv2, const juce::File& bundle, const juce::StringArray& identifiers,
                      const juce::File& root)
{
    for (const auto& identifier : identifiers)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        lv2.findAllTypesForFile (found, identifier);

        if (found.isEmpty())
        {
            Lv2BundleLinks::makeKnown (lv2, bundle, root);
            return;
        }
    }
}

/** The LV2 format's descriptions of the bundle's plug-ins. */
juce::Array<juce::PluginDescription> describeLv2Bundle (const juce::File& bundle)
{
    juce::Array<juce::PluginDescription> all;
    const auto identifiers = Lv2Bundles::listPluginsOfBundle (bundle);

    if (identifiers.isEmpty())
        return all;

    // The library reads a plug-in's data files when it is described: the link stays until then.
    // The folder is this call's alone (another process may be describing a bundle at the same
    // time, and would otherwise share, and delete, the folder).
    const auto links = PrivateTemporaryFolder::make ("pelvanore-lv2-bundle-");
    juce::LV2PluginFormat lv2;
    makeBundleKnown (lv2, bundle, identifiers, links);

    for (const auto& identifier : identifiers)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        lv2.findAllTypesForFile (found, identifier);
        addFound (all, found);
    }

    if (links != juce::File())
        links.deleteRecursively();

    return all;
}

/** The lines of the child's refusals, as "identifier: why". */
juce::StringArray readRefusals (const juce::File& folder)
{
    juce::StringArray lines, refusals;
    lines.addLines (folder.getChildFile (SinglePluginFile::refusedFileName).loadFileAsString());

    for (const auto& line : lines)
        if (line.containsChar ('\t'))
            refusals.add (line.upToFirstOccurrenceOf ("\t", false, false) + ": "
                          + line.fromFirstOccurrenceOf ("\t", false, false));

    return refusals;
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

bool SinglePluginFile::examineLv2Bundle (const juce::File& bundle, const juce::File& folder)
{
    const auto identifiers = Lv2Bundles::listPluginsOfBundle (bundle);
    juce::StringArray refused;

    if (identifiers.isEmpty())
        refused.add (bundle.getFullPathName() + "\tits manifest declares no plug-in");

    juce::AudioPluginFormatManager formats;
    auto* lv2 = new juce::LV2PluginFormat();
    formats.addFormat (lv2);
    // The links live in the folder the results go to, which the process that started this one
    // deletes once it has read them.
    const auto links = folder.getChildFile (linksFolderName);
    makeBundleKnown (*lv2, bundle, identifiers, links);

    // The instances made stay until the process ends, as the scanner's child keeps them.
    auto* kept = new PluginExaminer::Instances();
    bool described = false;

    for (const auto& identifier : identifiers)
    {
        const PluginScreening::Entry entry { PluginScreening::makeKey (*lv2, identifier), identifier };

        if (PluginExaminer::examine (entry, folder, formats, kept).numDescriptions > 0)
        {
            described = true;
            continue;
        }

        const auto reason = Lv2BundleLinks::withBundleWhereItLies (
            PluginScreening::getReasonFile (folder, entry.key).loadFileAsString().trim(), bundle, links);
        refused.add (identifier + "\t"
                     + (reason.isNotEmpty() ? reason.replaceCharacters ("\r\n", "  ")
                                            : juce::String ("it could not be described")));
    }

    PluginCache::writeTextFile (folder.getChildFile (refusedFileName), refused.joinIntoString ("\n"));
    return described;
}

int SinglePluginFile::addToCache (const juce::File& chosen, const juce::File& cacheFolder,
                                  const juce::String& standalonePath, int timeoutMs,
                                  juce::Array<juce::PluginDescription>* added, juce::StringArray* refused)
{
    const auto refuse = [refused] (const juce::String& what, const juce::String& why) {
        if (refused != nullptr)
            refused->add (what + ": " + why);
    };

    const auto bundle = Lv2Bundles::findBundleOf (chosen);

    if (! bundle.has_value())
    {
        const auto described = describe (chosen);

        if (described.isEmpty())
            refuse (chosen.getFullPathName(), "the VST3 and LV2 formats find no plug-in in it");

        return writeDescriptions (described, cacheFolder, added);
    }

    if (standalonePath.isEmpty())
    {
        refuse (bundle->getFullPathName(), "there is no standalone edition to examine the LV2 bundle");
        return 0;
    }

    // The child writes into a folder of this call's own; what it wrote is then copied. Another
    // instance may be adding a file at the same time: a shared folder would be emptied under it.
    const auto written = PrivateTemporaryFolder::make ("pelvanore-described-");

    if (written == juce::File())
    {
        refuse (bundle->getFullPathName(), "no temporary folder could be made");
        return 0;
    }

    juce::ChildProcess child;
    juce::String childProblem;

    if (! child.start (juce::StringArray { standalonePath, ScannerChild::describeLv2Argument, bundle->getFullPathName(),
                                           written.getFullPathName() },
                       0))
    {
        childProblem = "the standalone edition could not be started to examine it";
    }
    else if (! child.waitForProcessToFinish (timeoutMs))
    {
        child.kill();
        child.waitForProcessToFinish (timeoutMs);
        childProblem = "its examination did not end within " + juce::String (timeoutMs / 1000) + " seconds";
    }

    int count = 0;

    if (cacheFolder.createDirectory().wasOk())
    {
        for (const auto& file :
             written.findChildFiles (juce::File::findFiles, false,
                                     juce::String (PluginCache::lv2FormatName) + "_*" + PluginCache::fileExtension))
        {
            // The examination's markers and notes hold no description and are passed over.
            if (const auto description = PluginCache::readDescriptionFile (file))
                if (const auto kept = PluginCache::findDescriptionFile (cacheFolder, *description);
                    kept != juce::File()
                    && PluginCache::writeTextFile (kept, PluginCache::makeDescriptionText (*description, *bundle)))
                {
                    ++count;

                    if (added != nullptr)
                        added->add (*description);
                }
        }
    }

    const auto refusals = readRefusals (written);

    if (refused != nullptr)
        refused->addArray (refusals);

    if (count == 0 && refusals.isEmpty())
        refuse (bundle->getFullPathName(),
                childProblem.isNotEmpty() ? childProblem : juce::String ("its examination ended without a result"));

    written.deleteRecursively();
    return count;
}
