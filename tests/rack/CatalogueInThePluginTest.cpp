// The module catalogue in the whole plug-in processor, with something in every user folder (an SFZ
// bank, a script, a native module, a cabinet and a reverb file): every module of every list (and
// the modules made by name only) is made, placed in a slot and plays the bundled example without
// an error, a sample that is not a number, or an allocation on the render thread; choosing "Delay"
// for the amp slot while the example plays changes the audio at the next block without a
// dropout; and rebuilding the catalogue while a rack plays changes nothing that plays.

#include "effects/native/DeepEQModule.h"
#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "model/RackSlot.h"
#include "rack/PluginDisplayName.h"
#include "rack/RackSlots.h"
#include "shell/MCPlugin.h"
#include "support/AllocationGuard.h"
#include "support/GuiEnvironment.h"
#include "support/NativeTestModules.h"
#include "support/SfzBankFixtures.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using List = ModuleCatalogue::List;

constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int warmUpBlocks = 4; // blocks after a load before the render thread is in its steady state
constexpr int exampleOpeningSamples = (int) (2.5 * rate); // the example's first notes

juce::AudioBuffer<float> readExample()
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (juce::File (PELVANORE_SOURCE_DIR).getChildFile ("examples/bass-line.flac")));

    juce::AudioBuffer<float> example;
    if (reader == nullptr)
        return example;

    example.setSize (2, (int) reader->lengthInSamples);
    reader->read (&example, 0, example.getNumSamples(), 0, true, true);
    return example;
}

/** A short decaying noise burst as an impulse-response file. */
void writeResponse (const juce::File& file, int frames)
{
    juce::AudioBuffer<float> samples (1, frames);
    juce::Random random (3);
    for (int i = 0; i < frames; ++i)
        samples.setSample (0, i, (random.nextFloat() - 0.5f) * std::exp (-6.0f * (float) i / (float) frames));

    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (samples, 0, frames);
}

class CatalogueInThePlugin : public GuiTest
{
protected:
    CatalogueInThePlugin()
    {
        const auto maker = home.getMakerFolder();
        fixtures::SineWav sine;
        maker.getChildFile ("SampleBanks/Sines").createDirectory();
        fixtures::writeSineWav (maker.getChildFile ("SampleBanks/Sines/sine.wav"), sine);
        maker.getChildFile ("SampleBanks/Sines/Sines.sfz")
            .replaceWithText ("<region> sample=sine.wav pitch_keycenter=69\n");
        maker.getChildFile ("MIDIMachines").createDirectory();
        maker.getChildFile ("MIDIMachines/Octave.lua")
            .replaceWithText ("function OnNote (c, p, v) Note (c, p + 12, v) end\n");
        maker.getChildFile ("Modules").createDirectory();
        fixtures::testModule ("Warm").copyFileTo (maker.getChildFile ("Modules/Warm.so"));
        writeResponse (home.getHome().getChildFile ("cabinets/Small Box.wav"), 2048);
        writeResponse (home.getHome().getChildFile ("reverbs/Big Room.wav"), 44100);

        plugin = makePlugin();
        audio.setSize (2, blockSize);
        midi.ensureSize (4096);
    }

    /** A plug-in started as a host starts it, with the folders set and an empty rack. */
    std::unique_ptr<MCPlugin> makePlugin()
    {
        auto made = MCPlugin::create (juce::AudioProcessor::wrapperType_VST3);
        made->prepareToPlay (rate, blockSize);

        while (made->isTimerRunning())
            made->timerCallback();

        auto& c = *made->getController();
        c.setCabinetFolder (home.getHome().getChildFile ("cabinets").getFullPathName());
        c.setReverbFolder (home.getHome().getChildFile ("reverbs").getFullPathName());

        for (int slot = 0; slot < numProcessedSlots; ++slot)
            c.loadModuleIntoSlot (slot, {}, {});

        // The start-up's all-notes-off.
        juce::AudioBuffer<float> silence (2, blockSize);
        juce::MidiBuffer none;
        silence.clear();
        made->processBlock (silence, none);
        return made;
    }

    ~CatalogueInThePlugin() override
    {
        plugin->releaseResources();
        plugin.reset();
    }

    CorvellaInterface& controller() { return *plugin->getController(); }

    int slotOf (const char* key) const { return RackSlots::find (key)->slot; }

    /** One host block of the example from `position` (silence beyond its end) through the plug-in
        (the fixture's own by default); the output stays in `audio`. */
    void block (int position, MCPlugin* through = nullptr)
    {
        audio.clear();
        for (int c = 0; c < 2; ++c)
            if (position < example.getNumSamples())
                audio.copyFrom (c, 0, example, c, position, juce::jmin (blockSize, example.getNumSamples() - position));

        midi.clear();
        (through != nullptr ? through : plugin.get())->processBlock (audio, midi);
    }

    /** Plays the example (its first `samples` when given); false (with a failure) on a sample that
        is not a number or an allocation in a steady-state block. Adds the output of channel 0 to
        `sound` when given. */
    void playExample (const juce::String& what, std::vector<float>* sound = nullptr, int samples = -1)
    {
        long allocations = 0;
        int notFinite = 0;
        const int length = samples < 0 ? example.getNumSamples() : juce::jmin (samples, example.getNumSamples());

        for (int position = 0, index = 0; position < length; position += blockSize, ++index)
        {
            if (index < warmUpBlocks)
                block (position);
            else
            {
                AllocationGuard guard;
                block (position);
                allocations += guard.allocations();
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    notFinite += std::isfinite (audio.getSample (c, i)) ? 0 : 1;

            if (sound != nullptr)
                sound->insert (sound->end(), audio.getReadPointer (0), audio.getReadPointer (0) + blockSize);
        }

        EXPECT_EQ (allocations, 0) << what << " allocated on the render thread";
        EXPECT_EQ (notFinite, 0) << what << " played samples that are not numbers";
    }

    fixtures::TemporaryHome home;
    std::unique_ptr<MCPlugin> plugin;
    juce::AudioBuffer<float> example = readExample();
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
};

double rmsOf (const std::vector<float>& sound, int from, int count)
{
    double sum = 0.0;
    for (int i = from; i < from + count; ++i)
        sum += (double) sound[(size_t) i] * sound[(size_t) i];
    return std::sqrt (sum / count);
}
} // namespace

namespace
{
/** The sweep over every module of every list: the test plays the example's opening (its first
    notes), the long form all of it. */
class CatalogueSweep : public CatalogueInThePlugin
{
protected:
    /** Every module of every list in its slot plays the example's first `samples` (all of it when
        negative); the folders' modules and those made by name only are among them. */
    void playEveryModule (int samples)
    {
        ASSERT_GT (example.getNumSamples(), 0);

        // Effects go into the stomp slot behind nothing, cabinets and the reverb behind a "Direct" amp
        // that starts the guitar chain; machines, tools and instruments into their own first slot.
        const auto slotFor = [this] (List list) {
            switch (list)
            {
                case List::effects:
                    return slotOf ("stomp-effect");
                case List::cabinets:
                    return slotOf ("amp-cabinet");
                case List::reverbs:
                    return slotOf ("reverb");
                case List::midiMachines:
                    return slotOf ("midimachine1");
                case List::tools:
                    return slotOf ("tool");
                case List::instruments:
                default:
                    return slotOf ("instrument");
            }
        };

        juce::StringArray played;
        int listed = 0;

        for (auto list :
             { List::instruments, List::effects, List::cabinets, List::reverbs, List::midiMachines, List::tools })
        {
            const auto entries = controller().getCatalogue().getList (list).getTypes();
            EXPECT_FALSE (entries.isEmpty());

            for (const auto& entry : entries)
            {
                const auto name = pluginDisplayName (entry);
                SCOPED_TRACE (name);
                ++listed;

                const int slot = slotFor (list);
                const bool behindAmp = list == List::cabinets || list == List::reverbs;
                ASSERT_EQ (controller().loadModuleIntoSlot (slotOf ("amp"), behindAmp ? "Direct" : "", {}), "");
                ASSERT_EQ (controller().loadModuleIntoSlot (slot, name, {}), "");

                const auto module = controller().getPlayer()->getRackSlot (slot).getInstance();
                ASSERT_NE (module, nullptr);
                EXPECT_EQ (module->getLoadError(), "");

                playExample (name, nullptr, samples);
                controller().loadModuleIntoSlot (slot, {}, {});
                played.add (name);
            }
        }

        // The folders' modules are among them, and so are those the factory makes by name only.
        for (const auto* expected :
             { "Sines (SFZ)", "Octave", "Warm", "Small Box", "Big Room", "Cabinet 6 (1_2352597776958060087)" })
            EXPECT_TRUE (played.contains (expected)) << expected << " in " << played.joinIntoString (", ");

        for (const auto& [key, name] : { std::pair ("amp", "Vorn Amp"), std::pair ("amp", "Tube Amp (HQ)"),
                                         std::pair ("midimachine1", "Bassline only"),
                                         std::pair ("tool", "Oscilloscope"), std::pair ("tool", "Frequency Response") })
        {
            SCOPED_TRACE (name);
            ASSERT_EQ (controller().loadModuleIntoSlot (slotOf (key), name, {}), "");
            playExample (name, nullptr, samples);
            controller().loadModuleIntoSlot (slotOf (key), {}, {});
        }

        EXPECT_GE (listed, 30);
    }
};

class CatalogueSweepLong : public CatalogueSweep
{
};
} // namespace

TEST_F (CatalogueSweep, EveryModuleOfEveryListPlaysTheExamplesOpeningInItsSlot)
{
    playEveryModule (exampleOpeningSamples);
}

TEST_F (CatalogueSweepLong, EveryModuleOfEveryListPlaysTheWholeExampleInItsSlot)
{
    playEveryModule (-1);
}

TEST_F (CatalogueInThePlugin, ChoosingDelayForTheAmpSlotChangesTheAudioAtTheNextBlockWithoutADropout)
{
    ASSERT_EQ (controller().loadModuleIntoSlot (slotOf ("amp"), "Tube Amp", {}), "");

    // The same plug-in plays the example twice, the second time choosing "Delay" half-way.
    std::vector<float> before, after;
    playExample ("Tube Amp", &before);

    const int switchBlock = example.getNumSamples() / blockSize / 2;
    for (int position = 0, index = 0; position < example.getNumSamples(); position += blockSize, ++index)
    {
        if (index == switchBlock)
            ASSERT_EQ (controller().loadModuleIntoSlot (slotOf ("amp"), "Delay", {}), "");

        block (position);
        after.insert (after.end(), audio.getReadPointer (0), audio.getReadPointer (0) + blockSize);
    }

    ASSERT_EQ (before.size(), after.size());

    // Up to the choice the runs agree closely (the amp's state carries over from the first run).
    const int switchAt = switchBlock * blockSize;
    double largestChange = 0.0;
    for (int i = switchAt; i < switchAt + blockSize; ++i)
        largestChange = std::max (largestChange, (double) std::abs (after[(size_t) i] - before[(size_t) i]));
    EXPECT_GT (largestChange, 0.01) << "the block after the choice sounds as before";

    // No dropout: each block around the choice carries sound where the amp's did.
    for (int b = switchBlock - 2; b < switchBlock + 8; ++b)
    {
        SCOPED_TRACE (b - switchBlock);
        const double was = rmsOf (before, b * blockSize, blockSize);
        if (was > 0.01)
            EXPECT_GT (rmsOf (after, b * blockSize, blockSize), 0.1 * was);
    }

    // And no click: no step between neighbouring samples larger than the music's own.
    double largestStep = 0.0, largestStepAround = 0.0;
    for (int i = 1; i < switchAt - blockSize; ++i)
        largestStep = std::max (largestStep, (double) std::abs (after[(size_t) i] - after[(size_t) i - 1]));
    for (int i = switchAt - blockSize; i < switchAt + 2 * blockSize; ++i)
        largestStepAround = std::max (largestStepAround, (double) std::abs (after[(size_t) i] - after[(size_t) i - 1]));
    EXPECT_LE (largestStepAround, 1.5 * largestStep + 0.01);
}

TEST_F (CatalogueInThePlugin, ACabinetOrReverbSlotRefusesAHostedPlugInForWhatItIs)
{
    // A hosted effect the scanner listed: the effect slots try to load it, the cabinet and reverb
    // slots say that they take their own kind only.
    juce::PluginDescription hosted;
    hosted.name = "Plate";
    hosted.pluginFormatName = "LV2";
    hosted.fileOrIdentifier = "urn:example:plate";
    hosted.uniqueId = 7;
    controller().getCatalogue().getList (ModuleCatalogue::List::effects).addType (hosted);
    const auto name = pluginDisplayName (hosted);

    const struct
    {
        const char* key;
        const char* reason;
    } cases[] = {
        { "reverb", "the reverb slot takes reverbs only" },
        { "amp-cabinet", "the cabinet slot takes cabinets only" },
        { "reverb-cabinet", "the cabinet slot takes cabinets only" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        const auto error = controller().loadModuleIntoSlot (slotOf (c.key), name, {});
        EXPECT_TRUE (error.contains (c.reason)) << error;
        EXPECT_TRUE (error.startsWith (name)) << error;
        EXPECT_FALSE (error.contains ("No compatible plug-in format")) << error;
    }

    // The effect slot's own reason is the loader's.
    const auto effectError = controller().loadModuleIntoSlot (slotOf ("master-effect"), name, {});
    EXPECT_FALSE (effectError.contains ("takes")) << effectError;
}

TEST_F (CatalogueInThePlugin, RebuildingTheCatalogueChangesNothingThatPlays)
{
    const struct
    {
        const char* key;
        const char* name;
    } rack[] = {
        { "midimachine1", "Transposer" },
        { "instrument", "MDA E-Piano" },
        { "instrument-effect", "Varu Dorezizoz" },
        { "stomp-effect", "Warm" },
        { "amp", "Tube Amp" },
        { "amp-effect", "Duzu Razedava ZA" },
        { "amp-cabinet", "Cabinet 2 (1_1681741292344781854)" },
        { "master-effect", "Chorus" },
        { "tool", "Poly Tuner" },
    };

    // Two plug-ins with the same rack play the example side by side; one rebuilds its catalogue
    // (twice) half-way through. Both native-module effects built in are in the rack, with settings
    // of their own.
    auto twin = makePlugin();

    for (auto* p : { plugin.get(), twin.get() })
    {
        auto& c = *p->getController();
        for (const auto& r : rack)
            ASSERT_EQ (c.loadModuleIntoSlot (slotOf (r.key), r.name, {}), "") << r.name;

        auto deep = c.getPlayer()->getRackSlot (slotOf ("amp-effect")).getInstance();
        deep->setCurrentProgram (DeepEQModule::pluck);
        deep->setParameter (1, 0.25);

        auto sustainer = c.getPlayer()->getRackSlot (slotOf ("instrument-effect")).getInstance();
        sustainer->setCurrentProgram (sustainer->getNumPrograms() - 1);
        sustainer->setParameter (0, 0.8);
    }

    const auto snapshot = [this] (MCPlugin& p) {
        juce::StringArray states;
        for (int slot = 0; slot < numProcessedSlots; ++slot)
        {
            if (auto module = p.getController()->getPlayer()->getRackSlot (slot).getInstance())
            {
                juce::MemoryBlock state;
                module->getState (state);
                juce::String line =
                    module->getName() + " " + state.toBase64Encoding() + " program " + module->getCurrentProgramName();
                for (int i = 0; i < module->getNumParameters(); ++i)
                    line << " " << module->getParameterText (i);
                states.add (line);
            }
        }
        return states;
    };

    const auto stateBefore = snapshot (*plugin);
    EXPECT_EQ (snapshot (*twin), stateBefore);

    std::vector<float> rebuilt, untouched;
    const int half = example.getNumSamples() / blockSize / 2;

    for (int position = 0, index = 0; position < example.getNumSamples(); position += blockSize, ++index)
    {
        if (index == half)
        {
            controller().rebuildModuleLists();
            controller().rebuildModuleLists();
            EXPECT_EQ (snapshot (*plugin), snapshot (*twin));
        }

        block (position);
        rebuilt.insert (rebuilt.end(), audio.getReadPointer (0), audio.getReadPointer (0) + blockSize);
        block (position, twin.get());
        untouched.insert (untouched.end(), audio.getReadPointer (0), audio.getReadPointer (0) + blockSize);
    }

    ASSERT_EQ (rebuilt.size(), untouched.size());
    int differing = 0;
    for (size_t i = 0; i < rebuilt.size(); ++i)
        differing += rebuilt[i] == untouched[i] ? 0 : 1;
    EXPECT_EQ (differing, 0);
    EXPECT_GT (rmsOf (rebuilt, half * blockSize, (int) rebuilt.size() - half * blockSize), 0.001);

    twin->releaseResources();
}
