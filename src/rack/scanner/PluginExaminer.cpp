#include "rack/scanner/PluginExaminer.h"

#include "rack/hosted/PluginCache.h"

namespace
{
constexpr int trialSampleRate = 44100;
constexpr int trialBlockSize = 512;
} // namespace

PluginExaminer::Result PluginExaminer::examine (const PluginScreening::Entry& entry, const juce::File& folder,
                                                juce::AudioPluginFormatManager& formats)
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

    juce::OwnedArray<juce::PluginDescription> descriptions;
    format->findAllTypesForFile (descriptions, entry.identifier);

    bool markerFilled = false;

    for (const auto* description : descriptions)
    {
        // Describing does not load every plug-in (an LV2 plug-in is described from its data
        // files): each is made once, so one that cannot be made, hangs or crashes fails here.
        juce::String error;
        const auto instance =
            format->createInstanceFromDescription (*description, (double) trialSampleRate, trialBlockSize, error);

        if (instance == nullptr)
            continue;

        const auto text = PluginCache::makeDescriptionText (*description);

        if (text.isEmpty())
            continue;

        const auto file = folder.getChildFile (PluginCache::getDescriptionFileName (*description));

        if (! PluginCache::writeTextFile (file, text))
            continue;

        ++result.numDescriptions;
        markerFilled = markerFilled || file == marker;
    }

    if (result.numDescriptions > 0 && ! markerFilled)
        PluginCache::writeTextFile (marker, "Verified: " + juce::String (result.numDescriptions) + " plug-in(s) in "
                                                + entry.identifier);

    result.verified = PluginCache::isVerified (marker);
    return result;
}
