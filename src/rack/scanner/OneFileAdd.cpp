#include "rack/scanner/OneFileAdd.h"

#include "platform/PrivateTemporaryFolder.h"
#include "rack/hosted/PluginCache.h"
#include "rack/scanner/Lv2Bundles.h"
#include "rack/scanner/PluginScreening.h"
#include "rack/scanner/ScannerChild.h"
#include "rack/scanner/SinglePluginFile.h"

namespace
{
constexpr const char* vst3Extension = ".vst3";

/** The VST3 bundle a chosen path lies in (the nearest folder named "*.vst3" at or above it), or the
    chosen path itself. */
juce::File findVst3BundleOf (const juce::File& chosen)
{
    for (auto folder = chosen; folder.getFullPathName().length() > 1; folder = folder.getParentDirectory())
        if (folder.hasFileExtension (vst3Extension))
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

/** True when the cache folder holds a description of the plug-in (by format and identifier). */
bool cacheHolds (const juce::File& cacheFolder, const juce::PluginDescription& description)
{
    const auto file = PluginCache::findDescriptionFile (cacheFolder, description);
    const auto held = PluginCache::readDescriptionFile (file);
    return held.has_value() && held->pluginFormatName == description.pluginFormatName
           && held->fileOrIdentifier == description.fileOrIdentifier;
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

OneFileAdd::OneFileAdd (Request requestToRun)
    : request (std::move (requestToRun))
{
}

OneFileAdd::~OneFileAdd()
{
    child.kill();

    if (written != juce::File())
        written.deleteRecursively();
}

juce::String OneFileAdd::describeTimeLimit (int timeoutMs)
{
    const auto seconds = timeoutMs % 1000 == 0 ? juce::String (timeoutMs / 1000) : juce::String (timeoutMs / 1000.0, 1);
    return seconds + " s";
}

void OneFileAdd::refuse (const juce::String& what, const juce::String& why)
{
    result.refused.add (what + ": " + why);
}

void OneFileAdd::start()
{
    if (started)
        return;

    started = true;
    lv2Bundle = Lv2Bundles::findBundleOf (request.chosen);
    examined = lv2Bundle.has_value() ? *lv2Bundle : findVst3BundleOf (request.chosen);

    // The program's own plug-ins, by the names the folder scans leave out, then by their binaries
    // (a copy under another name), are never loaded, here or in the child.
    if (const auto edition = findOwnEditionOf (request.chosen, examined); edition.isNotEmpty())
    {
        refuse (examined.getFullPathName(), PluginScreening::describeOwnPlugin (edition));
        end();
        return;
    }

    if (! lv2Bundle.has_value() && ! (examined.hasFileExtension (vst3Extension) && examined.exists()))
    {
        refuse (request.chosen.getFullPathName(), "the VST3 and LV2 formats find no plug-in in it");
        end();
        return;
    }

    if (const auto edition = PluginScreening::findOwnEditionOfBinaries (examined); edition.isNotEmpty())
    {
        refuse (examined.getFullPathName(), PluginScreening::describeOwnPlugin (edition));
        end();
        return;
    }

    if (request.standalonePath.isEmpty())
    {
        refuse (examined.getFullPathName(), "there is no standalone edition to examine it");
        end();
        return;
    }

    // The child writes into a folder of this add's own; what it wrote is then copied. Another
    // instance may be adding a file at the same time: a shared folder would be emptied under it.
    // The folder is held while the add runs; those of programs that ended during an add go.
    PrivateTemporaryFolder::removeUnheld (writtenPrefix, juce::RelativeTime::minutes (1));
    written = PrivateTemporaryFolder::make (writtenPrefix);

    if (written == juce::File())
    {
        refuse (examined.getFullPathName(), "no temporary folder could be made");
        end();
        return;
    }

    writtenHold = std::make_unique<FileLock> (written, false, FileLock::Kind::shared);
    writtenHold->tryLock();

    const auto* mode = lv2Bundle.has_value() ? ScannerChild::describeLv2Argument : ScannerChild::describeVst3Argument;

    if (! child.start ({ request.standalonePath, mode, examined.getFullPathName(), written.getFullPathName() }))
    {
        refuse (examined.getFullPathName(), "the standalone edition could not be started to examine it");
        end();
        return;
    }

    childStarted = juce::Time::getMillisecondCounter();
}

bool OneFileAdd::update()
{
    if (ended || ! started)
        return ended;

    if (child.poll() == WatchedProcess::State::running)
    {
        if ((int) (juce::Time::getMillisecondCounter() - childStarted) < request.timeoutMs)
            return false;

        child.kill();
        timedOut = true;
    }

    collect();
    end();
    return true;
}

void OneFileAdd::end()
{
    ended = true;

    if (written != juce::File())
    {
        written.deleteRecursively();
        written = juce::File();
    }

    writtenHold.reset();
}

juce::String OneFileAdd::describeUnfinishedChild() const
{
    const bool making = written.getChildFile (SinglePluginFile::examiningFileName).existsAsFile();

    if (timedOut)
        return "it did not answer within " + describeTimeLimit (request.timeoutMs);

    if (child.getState() == WatchedProcess::State::signalled)
    {
        const auto signal = WatchedProcess::describeSignal (child.getSignal());
        return making ? "it crashed while it was being made (" + signal + ")"
                      : "the process examining it crashed (" + signal + ")";
    }

    return "its examination ended without a result (exit code " + juce::String (child.getExitCode()) + ")";
}

void OneFileAdd::collect()
{
    juce::StringArray known;
    known.addLines (written.getChildFile (SinglePluginFile::knownFileName).loadFileAsString());
    known.removeEmptyStrings();
    const juce::String formatName = lv2Bundle.has_value() ? PluginCache::lv2FormatName : PluginCache::vst3FormatName;

    if (request.cacheFolder.createDirectory().wasOk())
    {
        for (const auto& file :
             written.findChildFiles (juce::File::findFiles, false, formatName + "_*" + PluginCache::fileExtension))
        {
            // The examination's markers and notes hold no description and are passed over.
            const auto description = PluginCache::readDescriptionFile (file);

            if (! description.has_value())
                continue;

            if (const auto edition = PluginScreening::findOwnEdition (*description); edition.isNotEmpty())
            {
                refuse (description->fileOrIdentifier, PluginScreening::describeOwnPlugin (edition));
                continue;
            }

            // A plug-in the plug-in folders hold keeps the entry the cache has for it, and is
            // made from there: only a new one is made from this bundle.
            const bool fromFolders = known.contains (description->fileOrIdentifier);

            if (fromFolders && cacheHolds (request.cacheFolder, *description))
            {
                result.alreadyKnown.add (description->fileOrIdentifier);
                continue;
            }

            const auto text = lv2Bundle.has_value() && ! fromFolders
                                  ? PluginCache::makeDescriptionText (*description, *lv2Bundle)
                                  : PluginCache::makeDescriptionText (*description);

            if (const auto kept = PluginCache::findDescriptionFile (request.cacheFolder, *description);
                kept != juce::File() && PluginCache::writeTextFile (kept, text))
                result.added.add (*description);
        }
    }

    // A child that did not end its work wrote no list of refusals: the plug-in it was examining
    // (or else the bundle) is refused with what became of the child.
    if (! written.getChildFile (SinglePluginFile::refusedFileName).existsAsFile())
    {
        const auto examining = written.getChildFile (SinglePluginFile::examiningFileName).loadFileAsString().trim();
        refuse (examining.isNotEmpty() ? examining : examined.getFullPathName(), describeUnfinishedChild());
        return;
    }

    result.refused.addArray (readRefusals (written));

    if (result.added.isEmpty() && result.refused.isEmpty() && result.alreadyKnown.isEmpty())
        refuse (examined.getFullPathName(), "its examination ended without a result");
}
