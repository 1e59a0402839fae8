#include "rack/scanner/PluginExaminer.h"

#include "model/UserFile.h"
#include "platform/StandardErrorToFile.h"
#include "rack/hosted/PluginCache.h"

namespace
{
constexpr int trialSampleRate = 44100;
constexpr int trialBlockSize = 512;

/** The last line of what a file holds, trimmed: the last thing a library said. */
juce::String lastLineOf (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.trim();
    lines.removeEmptyStrings();
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}
} // namespace

PluginExaminer::Result PluginExaminer::examine (const PluginScreening::Entry& entry, const juce::File& folder,
                                                juce::AudioPluginFormatManager& formats, Instances* keptInstances)
{
    Result result;
    const auto marker = PluginScreening::getMarkerFile (folder, entry.key);

    if (marker.existsAsFile())
    {
        result.alreadyDone = true;
        result.verified = PluginCache::isVerified (marker);
        return result;
    }

    // Created before the plug-in is loaded: if it takes this process down, the entry is done.
    if (! marker.create().wasOk())
        return result;

    auto* format = PluginScreening::findFormatOfKey (formats, entry.key);

    if (format == nullptr)
        return result;

    // What the plug-in and its format's library say while it is made: the reason of a failure.
    const auto reasonFile = PluginScreening::getReasonFile (folder, entry.key);
    juce::StringArray reasons;

    juce::OwnedArray<juce::PluginDescription> descriptions;
    format->findAllTypesForFile (descriptions, entry.identifier);

    if (descriptions.isEmpty())
        reasons.add ("the " + format->getName() + " library finds no plug-in in it");

    bool markerFilled = false;
    juce::StringArray written;

    for (const auto* description : descriptions)
    {
        // Describing does not load every plug-in (an LV2 plug-in is described from its data
        // files): each is made once, so one that cannot be made, hangs or crashes fails here.
        juce::String error;
        std::unique_ptr<juce::AudioPluginInstance> instance;

        {
            const StandardErrorToFile said (reasonFile);
            instance =
                format->createInstanceFromDescription (*description, (double) trialSampleRate, trialBlockSize, error);
        }

        if (instance == nullptr)
        {
            reasons.add (lastLineOf (reasonFile));
            reasons.add (error);
            continue;
        }

        // Some plug-ins cannot be deleted before they have played (their clean-up frees what
        // only their start made); a host always plays them first. The scanner's child keeps them.
        if (keptInstances != nullptr)
            keptInstances->push_back (std::move (instance));
        else
            instance.reset();

        const auto text = PluginCache::makeDescriptionText (*description);

        if (text.isEmpty())
            continue;

        const auto file = PluginCache::findDescriptionFile (folder, *description);

        if (file == juce::File() || ! PluginCache::writeTextFile (file, text))
            continue;

        ++result.numDescriptions;
        markerFilled = markerFilled || file == marker;
        written.add (file.getFileName());
    }

    if (result.numDescriptions > 0 && ! markerFilled)
        PluginCache::writeTextFile (marker, "Verified: " + juce::String (result.numDescriptions) + " plug-in(s) in "
                                                + entry.identifier + "\n" + written.joinIntoString ("\n"));

    reasons.removeEmptyStrings();
    reasons.removeDuplicates (false);

    if (result.numDescriptions > 0 || reasons.isEmpty())
        reasonFile.deleteFile();
    else
        PluginCache::writeTextFile (reasonFile, reasons.joinIntoString ("; "));

    result.verified = PluginCache::isVerified (marker);
    return result;
}

juce::Array<juce::PluginDescription> PluginExaminer::readFound (const PluginScreening::Entry& entry,
                                                                const juce::File& folder)
{
    juce::Array<juce::PluginDescription> found;
    const auto marker = PluginScreening::getMarkerFile (folder, entry.key);

    if (const auto description = PluginCache::readDescriptionFile (marker))
    {
        found.add (*description);
        return found;
    }

    juce::String note, problem;

    if (! PluginCache::isVerified (marker)
        || ! UserFile::readText (marker, PluginCache::maxDescriptionFileBytes, note, problem))
        return found;

    auto lines = juce::StringArray::fromLines (note);
    lines.remove (0); // "Verified: ..."

    for (const auto& name : lines)
    {
        // Only a description file of this folder: the note names nothing else.
        if (name.isEmpty() || name.containsAnyOf ("/\\") || name.startsWith (".")
            || ! name.endsWith (PluginCache::fileExtension))
            continue;

        if (const auto description = PluginCache::readDescriptionFile (folder.getChildFile (name)))
            found.add (*description);
    }

    return found;
}
