// The engine instruments in the rack of the whole plug-in processor, driven as a host drives it:
// host MIDI notes and program changes in, the plug-in's audio out. Instruments reach the instrument slot through the
// controller's slot loading, by the names the catalogue lists, with and without a saved state.

#include "engine/CorvellaInterface.h"
#include "engine/TarvexPlayer.h"
#include "instruments/engine/EngineSynth.h"
#include "rack/RackSlots.h"
#include "shell/MCPlugin.h"
#include "support/Fundamental.h"
#include "support/GuiEnvironment.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
constexpr double instrumentRate = 44100.0;
constexpr int instrumentBlockSize = 512;

class InstrumentsInThePlugin : public GuiTest
{
protected:
    InstrumentsInThePlugin()
    {
        plugin = MCPlugin::create (juce::AudioProcessor::wrapperType_VST3);
        plugin->prepareToPlay (instrumentRate, instrumentBlockSize);

        while (plugin->isTimerRunning())
            plugin->timerCallback();

        // The start-up loads the built-in "Rhodes": the instrument is played in an empty rack.
        juce::String problems;
        plugin->getController()->loadPatch ("Default", problems);

        audio.setSize (2, instrumentBlockSize);

        // The start-up queued a note-off for every key: the first block takes them.
        block();
    }

    ~InstrumentsInThePlugin() override
    {
        plugin->releaseResources();
        plugin.reset();
    }

    CorvellaInterface& controller() { return *plugin->getController(); }
    int instrumentSlot() const { return RackSlots::find ("instrument")->slot; }

    EngineSynth* instrument()
    {
        return dynamic_cast<EngineSynth*> (
            controller().getPlayer()->getRackSlot (instrumentSlot()).getInstance().get());
    }

    /** One host block with these messages; the plug-in's left output is appended to `sound`. */
    void block (std::initializer_list<juce::MidiMessage> messages = {})
    {
        audio.clear();
        midi.clear();
        for (const auto& message : messages)
            midi.addEvent (message, 0);

        plugin->processBlock (audio, midi);
        sound.insert (sound.end(), audio.getReadPointer (0), audio.getReadPointer (0) + instrumentBlockSize);
    }

    void blocks (int count)
    {
        for (int i = 0; i < count; ++i)
            block();
    }

    double levelOfLast (int samples) const
    {
        return fixtures::rms (sound.data() + sound.size() - (size_t) samples, samples);
    }

    fixtures::TemporaryHome home;
    std::unique_ptr<MCPlugin> plugin;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    std::vector<float> sound;
};
} // namespace

TEST_F (InstrumentsInThePlugin, AHostNotePlaysTheInstrumentAtItsPitchAndItsNoteOffLetsItFade)
{
    for (const auto* name : { "MDA E-Piano", "MDA Piano", "JX10 AM Synth", "DX10 FM Synth" })
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (controller().loadModuleIntoSlot (instrumentSlot(), name, {}), "");
        blocks (40);
        sound.clear();

        blocks (4);
        EXPECT_LT (levelOfLast (4 * instrumentBlockSize), 1.0e-6) << "silence before the note";

        block ({ juce::MidiMessage::noteOn (1, 45, (juce::uint8) 100) });
        blocks (30);
        const auto held = levelOfLast (10 * instrumentBlockSize);
        EXPECT_GT (held, 1.0e-3);

        const auto found = fixtures::measureFundamental (
            sound.data() + 10 * instrumentBlockSize, 20 * instrumentBlockSize, instrumentRate, fixtures::midiToHz (45));
        EXPECT_NEAR (fixtures::centsBetween (found.hz, fixtures::midiToHz (45)), 0.0, 15.0);

        block ({ juce::MidiMessage::noteOff (1, 45) });
        blocks (40);
        EXPECT_LT (levelOfLast (10 * instrumentBlockSize), held / 10.0) << "the note fades after its note-off";
    }
}

TEST_F (InstrumentsInThePlugin, AProgramAndItsEditsComeBackWithTheSlotsState)
{
    for (const auto* name : { "MDA E-Piano", "MDA Piano", "JX10 AM Synth", "DX10 FM Synth" })
    {
        SCOPED_TRACE (name);
        ASSERT_EQ (controller().loadModuleIntoSlot (instrumentSlot(), name, {}), "");
        auto* loaded = instrument();
        ASSERT_NE (loaded, nullptr);

        loaded->setCurrentProgram (3);
        loaded->setParameter (1, 0.875);
        const auto program = loaded->getCurrentProgramName();

        juce::MemoryBlock state;
        loaded->getState (state);

        ASSERT_EQ (controller().loadModuleIntoSlot (instrumentSlot(), {}, {}), "");
        ASSERT_EQ (controller().loadModuleIntoSlot (instrumentSlot(), name, state.toBase64Encoding()), "");

        auto* restored = instrument();
        ASSERT_NE (restored, nullptr);
        EXPECT_NE (restored, loaded);
        EXPECT_EQ (restored->getCurrentProgramName(), program);
        EXPECT_EQ (restored->getParameter (1), 0.875);

        // The restored instrument plays.
        sound.clear();
        block ({ juce::MidiMessage::noteOn (1, 52, (juce::uint8) 90) });
        blocks (10);
        EXPECT_GT (levelOfLast (10 * instrumentBlockSize), 1.0e-3);
        block ({ juce::MidiMessage::noteOff (1, 52) });
    }
}

TEST_F (InstrumentsInThePlugin, AHostProgramChangeSwitchesTheSynthesizersSoundAndOneBeyondTheTableIsIgnored)
{
    // Each program below sounds an octave or two under anything the first program plays for the
    // key: the host's program change reaches the engine through the rack, and the next note
    // plays the new sound.
    struct Case
    {
        const char* name;
        int program;
        const char* programName;
        int octavesDown;
        int beyondTable;
    };
    for (const auto& c :
         { Case { "DX10 FM Synth", 17, "Sine Bass", 1, 22 }, Case { "JX10 AM Synth", 13, "303 Saw Bass", 2, 45 } })
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (controller().loadModuleIntoSlot (instrumentSlot(), c.name, {}), "");
        blocks (40);

        constexpr int key = 57;
        const auto lower = fixtures::midiToHz (key - 12 * c.octavesDown);
        const auto playAndMeasure = [&] {
            sound.clear();
            block ({ juce::MidiMessage::noteOn (1, key, (juce::uint8) 100) });
            blocks (30);
            const auto found = fixtures::measureFundamental (sound.data() + 10 * instrumentBlockSize,
                                                             20 * instrumentBlockSize, instrumentRate, lower);
            block ({ juce::MidiMessage::noteOff (1, key) });
            blocks (60);
            return found;
        };

        const auto before = playAndMeasure();

        block ({ juce::MidiMessage::programChange (1, c.beyondTable) });
        EXPECT_EQ (instrument()->getSynthEngine().getPrograms().getCurrentProgram(), 0);

        block ({ juce::MidiMessage::programChange (1, c.program) });
        EXPECT_EQ (instrument()->getSynthEngine().getPrograms().getCurrentProgram(), c.program);
        EXPECT_EQ (instrument()->getCurrentProgramName(), c.programName);

        const auto after = playAndMeasure();
        std::cout << c.name << ": near " << lower << " Hz, " << before.magnitude << " before, " << after.magnitude
                  << " at " << after.hz << " Hz after\n";
        EXPECT_NEAR (fixtures::centsBetween (after.hz, lower), 0.0, 15.0);
        EXPECT_GT (after.magnitude, 10.0 * before.magnitude) << "the first program plays nothing that low";
    }
}
