// The built VST3 bundle in JUCE's VST3 hosting, as a host sets it up: the plug-in's own parameter
// changes (its start-up patch's) reach the host as edits only once the host has prepared it, never
// while the host may still be building its tables, and then they do reach it, the last value of
// each parameter last. And many renderers hosting the bundle at once (label "long") never crash.

#include "../support/MessagePump.h"
#include "RenderRunner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <vector>

namespace
{
const juce::File hostedBundle (PELVANORE_VST3_BUNDLE);

/** The edits the hosted instance passes on to its listeners, each with whether the host had
    prepared the instance when it came. */
class HeardEdits : public juce::AudioProcessorListener
{
public:
    struct Edit
    {
        int index;
        float value;
        bool afterPrepare;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> held (lock);
        edits.push_back ({ index, value, prepared.load() });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<Edit> get() const
    {
        const std::lock_guard<std::mutex> held (lock);
        return edits;
    }

    std::atomic<bool> prepared { false };

private:
    mutable std::mutex lock;
    std::vector<Edit> edits;
};

} // namespace

TEST (Vst3HostEdits, TheHostHearsThePluginsOwnChangesOnlyOnceItHasPreparedIt)
{
    // A first day: the start-up patch is the built-in "Rhodes", which sets parameters away from
    // their defaults.
    const auto home = render::makeTemporaryFolder ("vst3-edits");
    ASSERT_EQ (setenv ("HOME", home.getFullPathName().toRawUTF8(), 1), 0);
    ASSERT_EQ (setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1), 0);
    const auto log = render::userFolderOf (home).getChildFile (PELVANORE_PRODUCT_NAME " Log VST3.txt");

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, hostedBundle.getFullPathName());
    ASSERT_FALSE (types.isEmpty()) << hostedBundle.getFullPathName();

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    HeardEdits heard;
    instance->addListener (&heard);

    // The instance's start-up loads the patch on its own message thread and then switches
    // recognition on ("<<" in its log), while this host has not prepared it yet.
    ASSERT_TRUE (fixtures::pumpMessagesUntil (
        [&] { return log.loadFileAsString().fromFirstOccurrenceOf ("Load Patch:", false, false).contains ("<<"); },
        60000))
        << log.loadFileAsString();

    for (const auto& edit : heard.get())
        ADD_FAILURE() << "parameter " << edit.index << " edited to " << edit.value
                      << " before the host prepared the plug-in";

    heard.prepared = true;
    instance->prepareToPlay (44100.0, 512);

    // The patch's changes follow the prepare, and the host's parameters end at the values told.
    ASSERT_TRUE (fixtures::pumpMessagesUntil ([&] { return ! heard.get().empty(); }, 10000))
        << "no edit after the prepare";
    fixtures::pumpMessagesFor (500);

    std::map<int, float> last;

    for (const auto& edit : heard.get())
        last[edit.index] = edit.value;

    for (const auto& [index, value] : last)
        EXPECT_EQ (instance->getParameters()[index]->getValue(), value) << "parameter " << index;

    instance->removeListener (&heard);
    instance->releaseResources();
    instance.reset();
}

TEST (Vst3HostEditsLong, ManyRenderersHostingTheBundleAtOnceNeverCrash)
{
    // Rounds of renderers started together, each with a first day's user folders, so that the
    // instances' start-up patches load while their hosts are still setting them up.
    const char* asked = std::getenv ("PELVANORE_VST3_ROUNDS");
    const int rounds = asked != nullptr ? juce::jmax (1, juce::String (asked).getIntValue()) : 10;
    const int renderersAtOnce = 24;
    int runs = 0;
    int crashes = 0;

    for (int round = 0; round < rounds; ++round)
    {
        std::vector<std::unique_ptr<render::RunningRender>> renders;

        for (int i = 0; i < renderersAtOnce; ++i)
        {
            const auto home = render::makeTemporaryFolder ("vst3-at-once");

            // The built-in start-up patch, not the renders' usual empty one.
            juce::PropertiesFile::Options options;
            ASSERT_TRUE (render::userFolderOf (home).createDirectory().wasOk());
            juce::PropertiesFile settings (
                render::userFolderOf (home).getChildFile (PELVANORE_PRODUCT_NAME ".settings"), options);
            settings.setValue ("patch", "Rhodes");
            ASSERT_TRUE (settings.save());

            renders.push_back (render::startRenderer (
                { "--vst3", hostedBundle.getFullPathName(), render::exampleRecording.getFullPathName() }, home));
            ASSERT_TRUE (renders.back()->started);
        }

        for (auto& running : renders)
        {
            const auto render = render::finishRender (*running);
            ++runs;

            if (render.exitCode >= 128)
            {
                ++crashes;
                ADD_FAILURE() << "round " << round << ": the renderer ended by signal " << render.exitCode - 128 << "\n"
                              << render.err;
            }
            else
            {
                EXPECT_EQ (render.exitCode, 0) << render.err;
            }
        }
    }

    std::cout << runs << " renders, " << crashes << " crashed\n";
}
