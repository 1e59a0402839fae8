// The hosted plug-in module around an instance made in the test: how its two channels meet the
// instance's (mono plug-ins get both inputs summed and feed both outputs, instruments without
// inputs are played by MIDI alone, a second prepare finds the same connections), its programs'
// edge cases, that it prepares only on the message thread and plays silence until then, that a
// block longer than the prepared one is played in pieces, that the notes become MIDI, that a block
// allocates nothing, that a held callback lock makes a silent block instead of a wait, that a
// saved state follows a block that took every parameter value set (an empty one when no other
// did), also while the render thread plays, and that an LV2 instance's names (which JUCE hands
// over one character per UTF-8 byte) read as written.

#include "rack/hosted/ExternalProcessor.h"
#include "rack/hosted/FakePluginInstance.h"
#include "support/AllocationGuard.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using fixtures::FakePluginInstance;
using Kind = ExternalProcessor::Connection::Kind;

constexpr int rate = 48000;
constexpr int block = 256;

/** A parameter of the fake instance that holds its value as it is given (set on the message
    thread, read in the blocks, as a host's parameters are). */
class PlainParameter : public juce::AudioPluginInstance::HostedParameter
{
public:
    float getValue() const override { return value; }
    void setValue (float newValue) override { value = newValue; }
    float getDefaultValue() const override { return 0.5f; }
    juce::String getName (int) const override { return "Plain"; }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }
    juce::String getParameterID() const override { return "plain"; }

private:
    std::atomic<float> value { 0.5f };
};

struct Rig
{
    Rig (int inputs, int outputs, bool midi, bool withParameter = false)
    {
        auto owned = std::make_unique<FakePluginInstance> (inputs, outputs, midi);
        if (withParameter)
            owned->addHostedParameter (std::make_unique<PlainParameter>());
        fake = owned.get();
        module = new ExternalProcessor (std::move (owned));
    }

    /** Runs one block with input channels holding 1 and 10 through the module's wrapper. */
    juce::AudioBuffer<float> play (int numSamples, TarvexFrame* frame = nullptr)
    {
        juce::AudioBuffer<float> input (2, numSamples), output (2, numSamples);
        juce::FloatVectorOperations::fill (input.getWritePointer (0), 1.0f, numSamples);
        juce::FloatVectorOperations::fill (input.getWritePointer (1), 10.0f, numSamples);
        module->processWrapper (input, output, 0, rate, frame);
        return output;
    }

    FakePluginInstance* fake = nullptr;
    juce::ReferenceCountedObjectPtr<ExternalProcessor> module;
};
} // namespace

TEST (ExternalProcessor, ConnectsItsTwoChannelsToThePluginsOwn)
{
    struct Case
    {
        const char* what;
        int inputs, outputs;
        bool midi;
        std::vector<ExternalProcessor::Connection> connections;
        float left, right; // the output for inputs 1 and 10
    };

    const Case cases[] = {
        { "stereo effect",
          2,
          2,
          false,
          { { Kind::audioIn, 0, 0 }, { Kind::audioIn, 1, 1 }, { Kind::audioOut, 0, 0 }, { Kind::audioOut, 1, 1 } },
          2.0f,
          20.0f },
        { "mono effect",
          1,
          1,
          false,
          { { Kind::audioIn, 0, 0 }, { Kind::audioIn, 1, 0 }, { Kind::audioOut, 0, 0 }, { Kind::audioOut, 0, 1 } },
          22.0f,
          22.0f },
        { "instrument",
          0,
          2,
          true,
          { { Kind::audioOut, 0, 0 }, { Kind::audioOut, 1, 1 }, { Kind::midi, 0, 0 } },
          0.0f,
          0.0f },
        { "mono in, stereo out",
          1,
          2,
          true,
          { { Kind::audioIn, 0, 0 },
            { Kind::audioIn, 1, 0 },
            { Kind::audioOut, 0, 0 },
            { Kind::audioOut, 1, 1 },
            { Kind::midi, 0, 0 } },
          22.0f,
          0.0f },
        { "stereo in, mono out",
          2,
          1,
          false,
          { { Kind::audioIn, 0, 0 }, { Kind::audioIn, 1, 1 }, { Kind::audioOut, 0, 0 }, { Kind::audioOut, 0, 1 } },
          2.0f,
          2.0f },
        { "no audio at all", 0, 0, true, { { Kind::midi, 0, 0 } }, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        Rig rig (c.inputs, c.outputs, c.midi);
        rig.module->prepare (rate, block);
        EXPECT_EQ (rig.module->getConnections(), c.connections) << c.what;

        const auto out = rig.play (block);
        EXPECT_FLOAT_EQ (out.getSample (0, 17), c.left) << c.what;
        EXPECT_FLOAT_EQ (out.getSample (1, 17), c.right) << c.what;
        EXPECT_EQ (rig.fake->preparedRate, rate) << c.what;
        EXPECT_EQ (rig.fake->preparedBlock, block) << c.what;
    }
}

TEST (ExternalProcessor, ReleasingAndPreparingAgainKeepsTheSameConnections)
{
    Rig rig (2, 2, true);
    rig.module->prepare (rate, block);
    const auto first = rig.module->getConnections();
    ASSERT_EQ (first.size(), 5u);

    rig.module->releaseActor();
    EXPECT_FALSE (rig.module->prepared.load());
    EXPECT_EQ (rig.fake->releaseCount.load(), 1);

    rig.module->prepare (rate, block);
    EXPECT_EQ (rig.module->getConnections(), first);
    EXPECT_EQ (rig.play (block).getSample (1, 0), 20.0f); // input 1 still reaches only plug-in input 1
}

TEST (ExternalProcessor, AnUnpreparedModulePlaysSilenceAndNeverPreparesOnTheRenderThread)
{
    Rig rig (2, 2, false);
    const auto out = rig.play (block);

    EXPECT_EQ (rig.fake->prepareCount.load(), 0);
    EXPECT_EQ (rig.fake->processCount.load(), 0);
    EXPECT_EQ (out.getMagnitude (0, block), 0.0f);
    EXPECT_FALSE (rig.module->prepared.load());
}

TEST (ExternalProcessor, ABlockLongerThanThePreparedOneIsPlayedInPieces)
{
    Rig rig (2, 2, true);
    rig.module->prepare (rate, 100);

    TarvexFrame frame;
    frame.notes.push_back (fixtures::note (1, 40));

    const auto out = rig.play (350, &frame);
    EXPECT_EQ (rig.fake->processCount.load(), 4);
    EXPECT_EQ (rig.fake->longestBlock.load(), 100);
    EXPECT_EQ (rig.fake->noteOns.load(), 1); // the notes go with the first piece only
    EXPECT_FLOAT_EQ (out.getSample (0, 349), 2.0f);
    EXPECT_FLOAT_EQ (out.getSample (1, 349), 20.0f);
}

TEST (ExternalProcessor, TheFramesNotesReachThePluginAsMidi)
{
    Rig rig (0, 2, true);
    rig.module->prepare (rate, block);

    TarvexFrame frame;
    frame.notes.push_back (fixtures::note (1, 40));
    frame.notes.push_back (fixtures::note (1, 47));
    rig.play (block, &frame);
    EXPECT_EQ (rig.fake->noteOns.load(), 2);

    frame.notes.erase (frame.notes.begin());
    frame.notes[0].frames = 2; // held on: no new attack
    rig.play (block, &frame);
    EXPECT_EQ (rig.fake->noteOffs.load(), 1);
    EXPECT_EQ (rig.fake->noteOns.load(), 2);
    EXPECT_EQ (rig.module->getSentKeys(), fixtures::keys ({ { 1, 47 } }));

    rig.play (block, nullptr); // no frame: no MIDI, the keys stay
    EXPECT_EQ (rig.fake->noteOffs.load(), 1);
    EXPECT_EQ (rig.module->getSentKeys().size(), 1u);
}

TEST (ExternalProcessor, APluginWithoutMidiInputGetsNoNotes)
{
    Rig rig (2, 2, false);
    rig.module->prepare (rate, block);

    TarvexFrame frame;
    frame.notes.push_back (fixtures::note (1, 40));
    rig.play (block, &frame);
    EXPECT_EQ (rig.fake->noteOns.load(), 0);
}

TEST (ExternalProcessor, ProcessingAllocatesNothing)
{
    for (const auto [inputs, outputs] : { std::pair { 2, 2 }, std::pair { 1, 1 }, std::pair { 0, 2 } })
    {
        Rig rig (inputs, outputs, true);
        rig.module->prepare (rate, block);

        TarvexFrame frame;
        frame.notes.reserve (TarvexFrame::maxNotes);
        juce::AudioBuffer<float> input (2, block), output (2, block);
        rig.module->processWrapper (input, output, 0, rate, &frame);

        for (int i = 0; i < 40; ++i)
        {
            frame.notes.clear();
            frame.notes.push_back (fixtures::note (1, 30 + i % 12));
            if (i % 3 == 0)
                frame.notes.push_back (fixtures::note (1, 60));

            const int length = 1 + (i * 37) % block;
            input.setSize (2, length, false, false, true);
            output.setSize (2, length, false, false, true);
            EXPECT_NO_HEAP_TRAFFIC (rig.module->processWrapper (input, output, 0, rate, &frame));
        }
    }
}

TEST (ExternalProcessor, AHeldCallbackLockMakesASilentBlockAndTheNotesFollowLater)
{
    Rig rig (0, 2, true);
    rig.module->prepare (rate, block);

    TarvexFrame frame;
    frame.notes.push_back (fixtures::note (1, 40));

    {
        const juce::ScopedLock held (rig.fake->getCallbackLock());
        juce::AudioBuffer<float> out;
        std::thread renderThread ([&] { out = rig.play (block, &frame); });
        renderThread.join();
        EXPECT_EQ (out.getMagnitude (0, block), 0.0f);
        EXPECT_EQ (rig.fake->processCount.load(), 0);
    }

    rig.play (block, &frame);
    EXPECT_EQ (rig.fake->noteOns.load(), 1);
}

TEST (ExternalProcessor, ASavedStateIsTakenAfterAnEmptyBlockOnlyWhenAParameterChangeWasNotPlayed)
{
    // The instance takes a parameter's new value with a block: before its state is read, a change
    // no block took is played to it as a block of no samples. An unprepared instance is prepared
    // for that block alone and released again; the render thread plays on as before.
    Rig rig (2, 2, false, true);
    juce::MemoryBlock state;
    const auto processed = [&] { return rig.fake->processCount.load(); };

    rig.module->setParameter (0, 0.25);
    rig.module->getState (state);
    EXPECT_EQ (processed(), 1) << "unprepared: one empty block";
    EXPECT_EQ (rig.fake->lastSamples.load(), 0);
    EXPECT_EQ (rig.fake->prepareCount.load(), 1);
    EXPECT_EQ (rig.fake->releaseCount.load(), 1);
    EXPECT_FALSE (rig.module->prepared.load());

    rig.module->getState (state);
    EXPECT_EQ (processed(), 1) << "nothing new to take";

    rig.module->prepare (rate, block);
    rig.play (block);
    EXPECT_EQ (processed(), 2);
    rig.module->getState (state);
    EXPECT_EQ (processed(), 2) << "the block took the change";

    rig.module->setParameter (0, 0.75);
    rig.module->getState (state);
    EXPECT_EQ (processed(), 3) << "prepared: one empty block";
    EXPECT_EQ (rig.fake->lastSamples.load(), 0);
    EXPECT_EQ (rig.fake->prepareCount.load(), 2) << "no prepare of its own";

    rig.module->setParameter (0, 0.5);
    rig.play (block);
    rig.module->getState (state);
    EXPECT_EQ (processed(), 4) << "the block took the change";
    EXPECT_EQ (rig.fake->lastSamples.load(), block);

    // A state handed over holds every value: nothing is left to take.
    rig.module->setParameter (0, 0.125);
    rig.module->setState ("abc", 3);
    rig.module->getState (state);
    EXPECT_EQ (processed(), 4);
}

TEST (ExternalProcessor, ASaveWhileTheRenderThreadPlaysFollowsABlockThatTookTheValueSet)
{
    // Each save comes after a block that played the value just set: the render thread's next one,
    // which the save waits for, and only when none comes in time the save's own empty block. The
    // two take turns under the instance's callback lock, which the render thread only tries, and
    // both go on. A save played its own block (and the render thread a silent one) only when the
    // render thread was kept from playing for a tenth of a second.
    Rig rig (2, 2, false, true);
    rig.module->prepare (rate, block);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread renderThread ([&] {
        juce::AudioBuffer<float> input (2, block), output (2, block);
        while (! stop.load())
        {
            rig.module->processWrapper (input, output, 0, rate, nullptr);
            ++blocks;
        }
    });

    juce::MemoryBlock state;
    int played = 0;

    for (int i = 1; i <= 200; ++i)
    {
        const auto value = (float) (i % 8) / 8.0f;
        rig.module->setParameter (0, value);
        rig.module->getState (state);
        played += rig.fake->playedValue.load() == value ? 1 : 0;
    }

    while (blocks.load() < 10)
        std::this_thread::yield();

    stop = true;
    renderThread.join();
    EXPECT_EQ (played, 200);
    EXPECT_LT (rig.fake->emptyBlocks.load(), 20);
}

TEST (ExternalProcessor, ProgramNamesOutsideTheProgramsAreEmpty)
{
    Rig rig (2, 2, false);
    EXPECT_EQ (rig.module->getProgramName (-1), "");
    EXPECT_EQ (rig.module->getProgramName (4), "");
    EXPECT_EQ (rig.module->getProgramName (3), "Program 3");

    rig.module->setCurrentProgram (9); // outside: nothing changes
    EXPECT_EQ (rig.fake->chosenProgram, 0);
}

TEST (ExternalProcessor, TheCurrentProgramNameFollowsWhatThePluginReports)
{
    Rig rig (2, 2, false);
    rig.module->setCurrentProgram (3);

    rig.fake->reportedProgram = 0; // a plug-in that forgets the choice
    EXPECT_EQ (rig.module->getCurrentProgramName(), "Program 3");

    rig.fake->reportedProgram = 2;
    EXPECT_EQ (rig.module->getCurrentProgramName(), "Program 2");
}

TEST (ExternalProcessor, StateAndDescriptionComeFromThePlugin)
{
    Rig rig (2, 2, false);

    juce::MemoryBlock state ("kept", 4);
    rig.module->getState (state);
    EXPECT_EQ (state.toString(), "keptstate");

    rig.module->setState ("abc", 3);
    rig.module->setState (nullptr, 0);
    EXPECT_EQ (rig.fake->lastState, "abc");

    juce::PluginDescription description;
    rig.module->fillPluginDescription (description);
    EXPECT_EQ (description.name, "Fake");
    EXPECT_EQ (rig.module->getEditorKind(), EditorKind::hostedPlugin);
    EXPECT_EQ (rig.module->getNumInputChannels(), 2);
}

TEST (ExternalProcessor, AnLv2InstancesNamesInAnyScriptReadAsWrittenAndOtherFormatsKeepTheirs)
{
    // How JUCE's LV2 format hands a UTF-8 name over: each byte one character.
    const auto asBytes = [] (const juce::String& text) {
        juce::String bytes;
        for (auto* p = text.toRawUTF8(); *p != 0; ++p)
            bytes += (juce::juce_wchar) (juce::uint8) *p;
        return bytes;
    };

    const juce::String names[] = {
        juce::String::fromUTF8 ("\xce\xbc-Law Compressor"),                           // Greek
        juce::String::fromUTF8 ("\xe6\xb3\xa2\xe5\xbd\xa2 Shaper"),                   // CJK
        juce::String::fromUTF8 ("\xd0\x97\xd0\xb2\xd1\x83\xd0\xba \xf0\x9f\x8e\xb8"), // Cyrillic and an emoji
        "Plain Delay",
    };

    for (const auto& written : names)
    {
        for (const auto* format : { "LV2", "VST3" })
        {
            const bool lv2 = juce::String (format) == "LV2";
            auto owned = std::make_unique<FakePluginInstance> (2, 2, false);
            owned->formatName = format;
            owned->name = lv2 ? asBytes (written) : written;
            owned->maker = lv2 ? asBytes (written) : written;
            owned->programPrefix = lv2 ? asBytes (written + " ") : written + " ";
            juce::ReferenceCountedObjectPtr<ExternalProcessor> module (new ExternalProcessor (std::move (owned)));

            juce::PluginDescription description;
            module->fillPluginDescription (description);
            EXPECT_EQ (description.name, written) << format;
            EXPECT_EQ (description.manufacturerName, written) << format;
            EXPECT_EQ (module->getName(), written) << format;
            EXPECT_EQ (module->getProgramName (2), written + " 2") << format;
        }
    }
}
