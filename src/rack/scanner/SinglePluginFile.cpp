#include "rack/scanner/SinglePluginFile.h"

#include "rack/hosted/PluginCache.h"
#include "rack/scanner/Lv2BundleLinks.h"
#include "rack/scanner/Lv2Bundles.h"
#include "rack/scanner/Lv2Manifest.h"
#include "rack/scanner/OneFileAdd.h"
#include "rack/scanner/PluginExaminer.h"
#include "rack/scanner/PluginScreening.h"

namespace
{
/** Makes the LV2 format know the bundle's plug-ins and answers those the plug-in folders hold
    already: the standard folders' plug-ins it knows from the start, the user's plug-in folders it
    is handed first; the bundle's other plug-ins, the new ones, are handed to it alone, through a
    view under root that declares them and nothing else (Lv2BundleLinks), so that the format's
    library never meets one plug-in twice. */
juce::StringArray makeBundleKnown (juce::LV2PluginFormat& lv2, const juce::File& bundle,
                                   const juce::StringArray& identifiers, const juce::File& root)
{
    juce::AudioPluginFormatManager noFormats;
    const auto userFolders = PluginScreening::foldersToSearch (
        lv2, PluginScreening::makeSearchPath (noFormats, PluginScreening::readUserFolders(), false));

    if (userFolders.getNumPaths() > 0)
        lv2.searchPathsForPlugins (userFolders, true, false);

    juce::StringArray known, fresh;

    for (const auto& identifier : identifiers)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        lv2.findAllTypesForFile (found, identifier);
        (found.isEmpty() ? fresh : known).add (identifier);
    }

    if (! fresh.isEmpty())
        Lv2BundleLinks::makeKnown (lv2, bundle, fresh, root);

    return known;
}

/** Names the plug-in the child begins to examine. */
void markExamining (const juce::File& folder, const juce::String& identifier)
{
    PluginCache::writeTextFile (folder.getChildFile (SinglePluginFile::examiningFileName), identifier);
}

/** What the examination of an entry that described nothing said, as one line. */
juce::String readReason (const juce::File& folder, const PluginScreening::Entry& entry)
{
    const auto reason = PluginScreening::getReasonFile (folder, entry.key).loadFileAsString().trim();
    return reason.isNotEmpty() ? reason.replaceCharacters ("\r\n", "  ") : juce::String ("it could not be described");
}
} // namespace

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
    const auto declared = Lv2Bundles::listPluginsOfBundle (bundle);
    juce::StringArray identifiers, refused;

    // The program's own plug-ins are never loaded, here or in the process that asked.
    for (const auto& identifier : declared)
    {
        if (const auto edition = PluginScreening::findOwnEdition (identifier); edition.isNotEmpty())
            refused.add (identifier + "\t" + PluginScreening::describeOwnPlugin (edition));
        else
            identifiers.add (identifier);
    }

    if (declared.isEmpty())
    {
        const auto problem = Lv2Manifest::findReadProblem (bundle);
        refused.add (bundle.getFullPathName() + "\t"
                     + (problem.isNotEmpty() ? problem : juce::String ("its manifest declares no plug-in")));
    }

    juce::AudioPluginFormatManager formats;
    auto* lv2 = new juce::LV2PluginFormat();
    formats.addFormat (lv2);
    // The views live in the folder the results go to, which the process that started this one
    // deletes once it has read them.
    const auto links = folder.getChildFile (linksFolderName);
    const auto known = makeBundleKnown (*lv2, bundle, identifiers, links);
    PluginCache::writeTextFile (folder.getChildFile (knownFileName), known.joinIntoString ("\n"));

    // The instances made stay until the process ends, as the scanner's child keeps them.
    auto* kept = new PluginExaminer::Instances();
    bool described = false;

    for (const auto& identifier : identifiers)
    {
        const PluginScreening::Entry entry { PluginScreening::makeKey (*lv2, identifier), identifier };
        markExamining (folder, identifier);

        if (PluginExaminer::examine (entry, folder, formats, kept).numDescriptions > 0)
        {
            described = true;
            continue;
        }

        // The loader's own words when the plug-in's library is missing or cannot be loaded; else
        // what the plug-in's format said.
        auto reason = Lv2Bundles::findLibraryProblem (bundle, identifier);

        if (reason.isEmpty())
            reason = readReason (folder, entry);

        refused.add (identifier + "\t"
                     + Lv2BundleLinks::withBundleWhereItLies (reason, bundle, links).replaceCharacters ("\r\n", "  "));
    }

    PluginCache::writeTextFile (folder.getChildFile (refusedFileName), refused.joinIntoString ("\n"));
    return described;
}

bool SinglePluginFile::examineVst3Bundle (const juce::File& bundle, const juce::File& folder)
{
    const auto identifier = bundle.getFullPathName();
    juce::StringArray refused;
    bool described = false;

    // The program's own module, whatever its name, is never loaded.
    if (const auto edition = PluginScreening::findOwnEditionOfBinaries (bundle); edition.isNotEmpty())
    {
        refused.add (identifier + "\t" + PluginScreening::describeOwnPlugin (edition));
    }
    else
    {
        juce::AudioPluginFormatManager formats;
        auto* vst3 = new juce::VST3PluginFormat();
        formats.addFormat (vst3);
        const PluginScreening::Entry entry { PluginScreening::makeKey (*vst3, identifier), identifier };

        // The instances made stay until the process ends, as the scanner's child keeps them.
        auto* kept = new PluginExaminer::Instances();
        markExamining (folder, identifier);
        described = PluginExaminer::examine (entry, folder, formats, kept).numDescriptions > 0;

        if (! described)
            refused.add (identifier + "\t" + readReason (folder, entry));
    }

    PluginCache::writeTextFile (folder.getChildFile (refusedFileName), refused.joinIntoString ("\n"));
    return described;
}

int SinglePluginFile::addToCache (const juce::File& chosen, const juce::File& cacheFolder,
                                  const juce::String& standalonePath, int timeoutMs,
                                  juce::Array<juce::PluginDescription>* added, juce::StringArray* refused,
                                  juce::StringArray* alreadyKnown)
{
    OneFileAdd add ({ chosen, cacheFolder, standalonePath, timeoutMs });
    add.start();

    while (! add.update())
        juce::Thread::sleep (OneFileAdd::pollIntervalMs);

    const auto& result = add.getResult();

    if (added != nullptr)
        added->addArray (result.added);

    if (refused != nullptr)
        refused->addArray (result.refused);

    if (alreadyKnown != nullptr)
        alreadyKnown->addArray (result.alreadyKnown);

    return result.added.size();
}
