#include "PluginSession.h"

#include "OfflineHost.h"
#include "PluginBinaryCheck.h"

#include "engine/LogFile.h"
#include "engine/TarvexPlayer.h"
#include "platform/UserConfigFolder.h"
#include "recognition/GuitarRecognitionProcessor7.h"
#include "shell/MCPlugin.h"

#include <cstdlib>
#include <regex>
#include <string>

// The plug-in's factory, as the format wrappers call it (src/shell/plugin/PluginEntry.cpp).
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr int logEndLength = 1024; // what marks where a log ended when the session began

/** The URIs that an LV2 bundle's manifest declares as plug-ins ("<uri> a lv2:Plugin"). */
juce::StringArray readLv2PluginUris (const juce::File& bundle)
{
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString().toStdString();
    const std::regex declaration (R"(<([^>]+)>\s+a\s+lv2:Plugin\b)");

    juce::StringArray uris;

    for (std::sregex_iterator it (manifest.begin(), manifest.end(), declaration), end; it != end; ++it)
        uris.add (juce::String ((*it)[1].str()));

    return uris;
}

bool isDefaultLocation (juce::AudioPluginFormat& format, const juce::File& folder)
{
    const auto defaults = format.getDefaultLocationsToSearch();

    for (int i = 0; i < defaults.getNumPaths(); ++i)
        if (defaults[i] == folder)
            return true;

    return false;
}
} // namespace

std::unique_ptr<PluginSession> PluginSession::open (const RenderOptions& options, double sampleRate, int blockSize,
                                                    juce::String& error)
{
    std::unique_ptr<PluginSession> session (new PluginSession());

    error = options.build == RenderOptions::PluginBuild::linkedIn
                ? session->openLinkedIn()
                : session->openHosted (options, sampleRate, blockSize);

    if (error.isNotEmpty())
        return nullptr;

    return session;
}

juce::String PluginSession::openLinkedIn()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor.reset (createPluginFilter());

    if (processor == nullptr)
        return "the plug-in's factory made no processor";

    if (dynamic_cast<MCPlugin*> (processor.get()) == nullptr)
        return "the plug-in's factory made another processor than the plug-in's";

    formatName = "linked in";
    return {};
}

juce::String PluginSession::openHosted (const RenderOptions& options, double sampleRate, int blockSize)
{
    const bool isVst3 = options.build == RenderOptions::PluginBuild::vst3;
    const auto& bundle = options.bundle;
    const auto kind = juce::String (isVst3 ? "VST3" : "LV2");

    if (! bundle.isDirectory())
        return "there is no " + kind + " bundle at " + bundle.getFullPathName();

    // The logs as they were before any instance of the bundle wrote to them.
    formatName = kind;

    for (const auto& log : findHostedLogFiles())
        hostedLogEndsBefore[log.getFullPathName()] = log.loadFileAsString().getLastCharacters (logEndLength);

    // LV2 plug-ins are found by URI in the folders searched: the bundle's manifest names the URI.
    const auto uris = isVst3 ? juce::StringArray() : readLv2PluginUris (bundle);

    if (! isVst3 && uris.isEmpty())
        return bundle.getFullPathName() + " declares no LV2 plug-in in its manifest.ttl";

    // A damaged library would take the process down inside the dynamic loader: it is refused
    // before anything loads it.
    const auto libraries = isVst3 ? juce::Array<juce::File> { PluginBinaryCheck::findVst3Binary (bundle) }
                                  : PluginBinaryCheck::findLv2Binaries (bundle);

    if (libraries.isEmpty())
        return bundle.getFullPathName() + " names no plug-in library in its manifest.ttl";

    for (const auto& library : libraries)
        if (const auto problem = PluginBinaryCheck::findProblem (library); problem.isNotEmpty())
            return "the " + kind + " bundle's library cannot be loaded: " + problem;

    formats = std::make_unique<juce::AudioPluginFormatManager>();
    juce::AudioPluginFormat* format = nullptr;

    if (isVst3)
        format = new juce::VST3PluginFormat();
    else
        format = new juce::LV2PluginFormat();

    formats->addFormat (format);

    juce::OwnedArray<juce::PluginDescription> types;

    if (isVst3)
    {
        format->findAllTypesForFile (types, bundle.getFullPathName());
    }
    else
    {
        // A plug-in of the same URI installed in one of the default LV2 folders would be found
        // first and run instead of this bundle.
        const auto folder = bundle.getParentDirectory();

        if (! isDefaultLocation (*format, folder))
        {
            juce::OwnedArray<juce::PluginDescription> installed;
            format->findAllTypesForFile (installed, uris[0]);

            if (! installed.isEmpty())
                return "an LV2 plug-in with the URI " + uris[0] + " is installed in a default LV2 folder ("
                       + format->getDefaultLocationsToSearch().toString() + ") and would run instead of "
                       + bundle.getFullPathName();
        }

        // Only the bundle named is searched: it is linked alone into a folder of its own, so that
        // another bundle of the same URI beside it (an older copy, a backup) cannot run instead.
        // mkdtemp, not a name merely checked to be free: two renders at once must not share it.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("pelvanore-render-lv2-XXXXXX")
                           .getFullPathName()
                           .toStdString();

        if (mkdtemp (pattern.data()) != nullptr)
            isolatedBundles.folder = juce::File (pattern);

        if (isolatedBundles.folder == juce::File()
            || ! bundle.createSymbolicLink (isolatedBundles.folder.getChildFile (bundle.getFileName()), false))
            return "cannot make a folder for " + bundle.getFullPathName() + " alone in "
                   + isolatedBundles.folder.getFullPathName();

        format->searchPathsForPlugins (juce::FileSearchPath (isolatedBundles.folder.getFullPathName()), false, false);
        format->findAllTypesForFile (types, uris[0]);
    }

    if (types.isEmpty())
        return "JUCE's " + kind + " hosting finds no plug-in in " + bundle.getFullPathName();

    juce::String error;
    auto instance = formats->createPluginInstance (*types[0], sampleRate, blockSize, error);

    if (instance == nullptr)
        return "JUCE's " + kind + " hosting could not load " + bundle.getFullPathName()
               + (error.isNotEmpty() ? ": " + error : juce::String());

    processor = std::move (instance);
    return {};
}

juce::String PluginSession::describe() const
{
    return processor->getName() + " (" + formatName + ")";
}

//==============================================================================
juce::Result PluginSession::finishStartup()
{
    const double start = juce::Time::getMillisecondCounterHiRes();
    const auto result = formats == nullptr ? driveStartup() : awaitHostedStartup();
    startupSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    return result;
}

juce::Result PluginSession::driveStartup()
{
    auto& plugin = *dynamic_cast<MCPlugin*> (processor.get());

    // The tool is the plug-in's message loop: each tick runs at once, with whatever the tick
    // posted delivered before the next.
    while (plugin.isTimerRunning())
    {
        if (startupTicks >= maxDrivenTicks)
            return juce::Result::fail ("the plug-in's start-up timer was still running after "
                                       + juce::String (maxDrivenTicks) + " ticks");

        plugin.timerCallback();
        ++startupTicks;
        OfflineHost::pumpMessages();
    }

    auto* player = plugin.getController()->getPlayer();

    if (player == nullptr || player->recognitionMode == RecognitionMode::none)
        return juce::Result::fail ("the plug-in's start-up ended after " + juce::String (startupTicks)
                                   + " ticks without switching recognition on");

    // A player left without a recogniser runs, and recognises nothing.
    if (player->getRecognitionProcessor() == nullptr)
        startupNote = "recognition is on, but the player has no recogniser for this edition: it will recognise nothing";

    return juce::Result::ok();
}

juce::Result PluginSession::chooseRecogniser (RenderOptions::Recogniser recogniser)
{
    if (recogniser == RenderOptions::Recogniser::editionDefault)
        return juce::Result::ok();

    auto* plugin = dynamic_cast<MCPlugin*> (processor.get());
    auto* player = plugin != nullptr ? plugin->getController()->getPlayer() : nullptr;

    if (player == nullptr)
        return juce::Result::fail ("only the plug-in linked into the tool can change its recogniser");

    // Nothing is rendering yet, so the player's settings can be written from here.
    if (recogniser == RenderOptions::Recogniser::bass)
    {
        player->createRecognitionProcessor (RecognitionMode::bass);
    }
    else
    {
        player->setTuning (Tuning::guitar());
        const bool mono = recogniser == RenderOptions::Recogniser::guitarMono;
        player->polyphony = mono ? 1 : GuitarRecognitionProcessor7::defaultPolyphony;
        player->createRecognitionProcessor (RecognitionMode::guitar);
    }

    if (player->getRecognitionProcessor() == nullptr)
        return juce::Result::fail ("the player built no recogniser for the chosen edition and mode");

    startupNote = {};
    return juce::Result::ok();
}

juce::Array<juce::File> PluginSession::findHostedLogFiles() const
{
    // "Dunmerro Log VST3.txt", "Dunmerro Log VST3 (2).txt", ...: whatever the product's name.
    const auto firstName = makeLogFileName ("*", formatName);
    const auto pattern = firstName.dropLastCharacters (4) + "*.txt";
    return getMakerFolder().findChildFiles (juce::File::findFiles, false, pattern);
}

juce::File PluginSession::findStartedLog() const
{
    for (const auto& log : findHostedLogFiles())
    {
        auto text = log.loadFileAsString();
        const auto found = hostedLogEndsBefore.find (log.getFullPathName());

        if (found != hostedLogEndsBefore.end() && found->second.isNotEmpty())
            if (const int end = text.lastIndexOf (found->second); end >= 0)
                text = text.substring (end + found->second.length());

        const int header = text.lastIndexOf ("Log started: ");

        if (header < 0)
            continue;

        juce::StringArray lines;
        lines.addLines (text.substring (header));

        if (lines.contains ("<<"))
            return log;
    }

    return {};
}

juce::Result PluginSession::awaitHostedStartup()
{
    // The instance has opened its log (the factory does) before the hosting returned it: its
    // header is in what a log gained since the session began, and "<<" after it is recognition's
    // start.
    const auto end = juce::Time::getMillisecondCounterHiRes() + startupTimeoutMs;

    while (findStartedLog() == juce::File())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return juce::Result::fail (
                "the plug-in did not switch recognition on within " + juce::String (startupTimeoutMs / 1000)
                + " s: its logs " + getMakerFolder().getChildFile (makeLogFileName ("*", formatName)).getFullPathName()
                + " do not record it");

        OfflineHost::pumpMessages();
        juce::Thread::sleep (pollMs);
    }

    const auto settled = juce::Time::getMillisecondCounterHiRes() + settleMs;

    while (juce::Time::getMillisecondCounterHiRes() < settled)
    {
        OfflineHost::pumpMessages();
        juce::Thread::sleep (pollMs);
    }

    return juce::Result::ok();
}
