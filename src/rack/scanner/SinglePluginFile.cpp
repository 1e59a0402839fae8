#include "rack/scanner/SinglePluginFile.h"

#include "platform/PrivateTemporaryFolder.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/Lv2BundleLinks.h"
#include "rack/scanner/Lv2Bundles.h"
#include "rack/scanner/Lv2Manifest.h"
#include "rack/scanner/PluginExaminer.h"
#include "rack/scanner/PluginScreening.h"
#include "rack/scanner/ScannerChild.h"

#include <functional>

namespace
{
void addFound (juce::Array<juce::PluginDescription>& all, const juce::OwnedArray<juce::PluginDescription>& found)
{
    for (const auto* description : found)
        all.add (*description);
}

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

/** True when the cache folder holds a description of the plug-in (by format and identifier). */
bool cacheHolds (const juce::File& cacheFolder, const juce::PluginDescription& description)
{
    const auto file = PluginCache::findDescriptionFile (cacheFolder, description);
    const auto held = PluginCache::readDescriptionFile (file);
    return held.has_value() && held->pluginFormatName == description.pluginFormatName
           && held->fileOrIdentifier == description.fileOrIdentifier;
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
    {
        Lv2BundleLinks::release (links);
        links.deleteRecursively();
    }

    return all;
}

/** The VST3 bundle a chosen path lies in (the nearest folder named "*.vst3" at or above it), or the
    chosen path itself. */
juce::File findVst3BundleOf (const juce::File& chosen)
{
    for (auto folder = chosen; folder.getFullPathName().length() > 1; folder = folder.getParentDirectory())
        if (folder.hasFileExtension (".vst3"))
            return folder;

    return chosen;
}

/** The edition of the program whose plug-in the chosen path, or the bundle it lies in, is by its
    name; empty when it is none of the program's own. */
juce::String findOwnEditionOf (const juce::File& chosen, const juce::File& bundle)
{
    for (const auto& file : { bundle, chosen })
        if (const auto edition = PluginScreening::findOwnEdition (file.getFileNameWithoutExtension());
            edition.isNotEmpty())
            return edition;

    return {};
}

/** The descriptions that are not of the program's own plug-ins; the others are refused. */
juce::Array<juce::PluginDescription>
leaveOutOwn (const juce::Array<juce::PluginDescription>& descriptions,
             const std::function<void (const juce::String&, const juce::String&)>& refuse)
{
    juce::Array<juce::PluginDescription> kept;

    for (const auto& description : descriptions)
    {
        if (const auto edition = PluginScreening::findOwnEdition (description); edition.isNotEmpty())
            refuse (description.fileOrIdentifier, PluginScreening::describeOwnPlugin (edition));
        else
            kept.add (description);
    }

    return kept;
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

        if (PluginExaminer::examine (entry, folder, formats, kept).numDescriptions > 0)
        {
            described = true;
            continue;
        }

        // The loader's own words when the plug-in's library is missing or cannot be loaded; else
        // what the plug-in's format said.
        auto reason = Lv2Bundles::findLibraryProblem (bundle, identifier);

        if (reason.isEmpty())
            reason = PluginScreening::getReasonFile (folder, entry.key).loadFileAsString().trim();

        reason = Lv2BundleLinks::withBundleWhereItLies (reason, bundle, links);

        refused.add (identifier + "\t"
                     + (reason.isNotEmpty() ? reason.replaceCharacters ("\r\n", "  ")
                                            : juce::String ("it could not be described")));
    }

    PluginCache::writeTextFile (folder.getChildFile (refusedFileName), refused.joinIntoString ("\n"));
    return described;
}

int SinglePluginFile::addToCache (const juce::File& chosen, const juce::File& cacheFolder,
                                  const juce::String& standalonePath, int timeoutMs,
                                  juce::Array<juce::PluginDescription>* added, juce::StringArray* refused,
                                  juce::StringArray* alreadyKnown)
{
    int numRefused = 0;
    const auto refuse = [refused, &numRefused] (const juce::String& what, const juce::String& why) {
        ++numRefused;

        if (refused != nullptr)
            refused->add (what + ": " + why);
    };

    const auto bundle = Lv2Bundles::findBundleOf (chosen);

    // The program's own plug-ins, by the names the folder scans leave out, are never loaded.
    if (const auto named = bundle.has_value() ? *bundle : findVst3BundleOf (chosen);
        findOwnEditionOf (chosen, named).isNotEmpty())
    {
        refuse (named.getFullPathName(), PluginScreening::describeOwnPlugin (findOwnEditionOf (chosen, named)));
        return 0;
    }

    if (! bundle.has_value())
    {
        const auto found = describe (chosen);
        const auto described = leaveOutOwn (found, refuse);

        if (found.isEmpty())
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
    juce::StringArray known;
    known.addLines (written.getChildFile (knownFileName).loadFileAsString());
    known.removeEmptyStrings();

    if (cacheFolder.createDirectory().wasOk())
    {
        for (const auto& file :
             written.findChildFiles (juce::File::findFiles, false,
                                     juce::String (PluginCache::lv2FormatName) + "_*" + PluginCache::fileExtension))
        {
            // The examination's markers and notes hold no description and are passed over.
            const auto description = PluginCache::readDescriptionFile (file);

            if (! description.has_value() || leaveOutOwn ({ *description }, refuse).isEmpty())
                continue;

            // A plug-in the plug-in folders hold keeps the entry the cache has for it, and is
            // made from there: only a new one is made from this bundle.
            const bool fromFolders = known.contains (description->fileOrIdentifier);

            if (fromFolders && cacheHolds (cacheFolder, *description))
            {
                if (alreadyKnown != nullptr)
                    alreadyKnown->add (description->fileOrIdentifier);

                continue;
            }

            if (const auto kept = PluginCache::findDescriptionFile (cacheFolder, *description);
                kept != juce::File()
                && PluginCache::writeTextFile (kept, fromFolders
                                                         ? PluginCache::makeDescriptionText (*description)
                                                         : PluginCache::makeDescriptionText (*description, *bundle)))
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

    if (count == 0 && refusals.isEmpty() && numRefused == 0 && (alreadyKnown == nullptr || alreadyKnown->isEmpty()))
        refuse (bundle->getFullPathName(),
                childProblem.isNotEmpty() ? childProblem : juce::String ("its examination ended without a result"));

    written.deleteRecursively();
    return count;
}
