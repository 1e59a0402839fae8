// Every engine instrument under the same checks: how it describes itself, its programs and the
// state block, states that are broken in every way a patch can break them, a frame without notes
// after one with notes, every supported rate and block size without allocating and with finite
// sound, every controller at its extremes, settings changed on another thread while blocks run,
// and the blocks an engine passes as silence between notes.

#include "instruments/engine/DX10Synth.h"
#include "instruments/engine/EPianoSynth.h"
#include "instruments/engine/JX10Synth.h"
#include "instruments/engine/PianoSynth.h"
#include "support/AllocationGuard.h"
#include "support/EngineDriver.h"
#include "support/EngineInstrumentRig.h"
#include "support/Fundamental.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

using fixtures::cc;
using fixtures::midiOf;
using fixtures::note;
using fixtures::off;
using fixtures::on;

namespace
{
struct InstrumentKind
{
    const char* name;
    const char* typeName;
    int numPrograms;
    int numParameters;
    int stateSize;
    const char* firstProgram;
    const char* lastProgram;
    std::function<EngineSynth*()> make;
};

const std::vector<InstrumentKind>& everyInstrument()
{
    static const std::vector<InstrumentKind> kinds {
        { "MDA E-Piano", "E-Piano/Rhodes", 5, 12, 76, "Plain", "Tremolo", [] { return new EPianoSynth(); } },
        { "MDA Piano", "Piano", 8, 12, 76, "Bright", "Broken", [] { return new PianoSynth(); } },
        { "DX10 FM Synth", "DX10 FM Synth", 22, 16, 92, "E.Piano Pad", "Scratch", [] { return new DX10Synth(); } },
        { "JX10 AM Synth", "JX10 AM Synth", 45, 24, 124, "Solid Backing", "Squelchy Frog",
          [] { return new JX10Synth(); } },
    };
    return kinds;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

juce::MemoryBlock stateOf (EngineSynth& synth)
{
    juce::MemoryBlock state;
    synth.getState (state);
    return state;
}

/** A note plays and sounds: finite, audible, within a sane level. */
void expectItPlays (EngineSynth& synth)
{
    fixtures::EngineInstrumentRig rig (synth, 44100, 512);
    rig.hold ({ note (1, 60, 1, 100.0f) }, 0.3);
    const auto sound = rig.stretch (0.0, 0.3);
    const auto level = fixtures::rms (sound.data(), (int) sound.size());
    EXPECT_GT (level, 1.0e-3);
    EXPECT_LT (level, 2.0);
    for (auto v : sound)
        ASSERT_TRUE (std::isfinite (v));
}

/** What two copies of one engine play in blocksPassedAsSilence: a program, parameters set on it,
    whether the mod wheel moves, the step of the block lengths and the longest block. */
struct SilenceMaterial
{
    int program;
    std::vector<std::pair<int, float>> parameters;
    bool modWheel = true;
    int lengthStep = 1;
    int longestBlock = 700;
};

/** Two copies of one engine: a note, its release, wheel and bend moves in the quiet after it and
    the next note, played in full by one that never rests and passed as silence where it may by
    the other (see fixtures::blocksPassedAsSilence). */
template <typename Engine>
int blocksPassedAsSilence (const SilenceMaterial& material)
{
    fixtures::EngineDriver<fixtures::NeverRestingEngine<Engine>> playing;
    fixtures::EngineDriver<Engine> resting;
    playing.program (material.program);
    resting.program (material.program);

    for (const auto& [parameter, value] : material.parameters)
    {
        playing.set (parameter, value);
        resting.set (parameter, value);
    }

    const auto midiForBlock = [modWheel = material.modWheel] (int b) {
        const int key = 36 + (b / 300) % 40;
        if (b % 300 == 0)
            return midiOf ({ on (key, 60 + (b / 300) % 60) });
        if (b % 300 == 4)
            return midiOf ({ off (key) });
        if (b % 300 == 150 && modWheel)
            return midiOf ({ cc (1, (b / 300 * 37) % 128) });
        if (b % 300 == 151)
            return midiOf ({ juce::MidiMessage::pitchWheel (1, (b / 300 * 3001) % 16384) });
        return juce::MidiBuffer();
    };

    return fixtures::blocksPassedAsSilence (playing.engine, resting.engine, 30 * 44100, 5, midiForBlock,
                                            material.lengthStep, material.longestBlock);
}
} // namespace

TEST (EngineInstruments, DescribeThemselvesAsBuiltInStereoSynthsWithTheGenericEditor)
{
    for (const auto& kind : everyInstrument())
    {
        SCOPED_TRACE (kind.name);
        Synth::Ptr owner (kind.make());
        auto& synth = *static_cast<EngineSynth*> (owner.get());

        EXPECT_EQ (synth.getName(), kind.name);
        EXPECT_EQ (synth.getTypeName(), kind.typeName);
        EXPECT_EQ (synth.getEditorKind(), EditorKind::parameters);
        EXPECT_EQ (synth.getNumInputChannels(), 0);
        EXPECT_EQ (synth.getNumOutputChannels(), 2);
        EXPECT_EQ (synth.getInputSource(), Synth::silenceInput);

        juce::PluginDescription description;
        synth.fillPluginDescription (description);
        EXPECT_EQ (description.fileOrIdentifier, kind.name);
        EXPECT_EQ (description.descriptiveName, kind.typeName);
        EXPECT_EQ (description.pluginFormatName, "Built-in");
        EXPECT_EQ (description.category, "Synths");
    }
}

TEST (EngineInstruments, NameTheirProgramsAndDefaultOutsideTheTable)
{
    for (const auto& kind : everyInstrument())
    {
        SCOPED_TRACE (kind.name);
        Synth::Ptr owner (kind.make());
        auto& synth = *owner;

        EXPECT_EQ (synth.getNumPrograms(), kind.numPrograms);
        EXPECT_EQ (synth.getNumParameters(), kind.numParameters);
        EXPECT_EQ (synth.getProgramName (0), kind.firstProgram);
        EXPECT_EQ (synth.getProgramName (kind.numPrograms - 1), kind.lastProgram);
        EXPECT_EQ (synth.getCurrentProgramName(), kind.firstProgram);

        for (const int outside : { -1, kind.numPrograms, 999 })
            EXPECT_EQ (synth.getProgramName (outside), "Default") << outside;

        EXPECT_EQ (synth.getParameterName (-1), "");
        EXPECT_EQ (synth.getParameterName (kind.numParameters), "");
        EXPECT_EQ (synth.getParameterText (kind.numParameters), "");
        EXPECT_EQ (synth.getParameter (kind.numParameters), 0.0);
    }
}

TEST (EngineInstruments, KeepEditsInTheProgramTableAcrossProgramChanges)
{
    for (const auto& kind : everyInstrument())
    {
        SCOPED_TRACE (kind.name);
        Synth::Ptr owner (kind.make());
        auto& synth = *owner;

        synth.setCurrentProgram (1);
        synth.setParameter (0, 0.125);
        synth.setCurrentProgram (0);
        EXPECT_NE (synth.getParameter (0), 0.125);
        synth.setCurrentProgram (1);
        EXPECT_EQ (synth.getParameter (0), 0.125);

        // Values are clamped to 0..1; NaN, indices outside and programs outside change nothing.
        synth.setParameter (0, 7.0);
        EXPECT_EQ (synth.getParameter (0), 1.0);
        synth.setParameter (0, -3.0);
        EXPECT_EQ (synth.getParameter (0), 0.0);
        synth.setParameter (0, std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ (synth.getParameter (0), 0.0);
        synth.setParameter (-1, 0.5);
        synth.setParameter (kind.numParameters, 0.5);
        synth.setCurrentProgram (-1);
        synth.setCurrentProgram (kind.numPrograms);
        EXPECT_EQ (synth.getCurrentProgramName(), synth.getProgramName (1));
    }
}

TEST (EngineInstruments, StateIsTheProgramIndexAndItsRecordAndRoundTrips)
{
    for (const auto& kind : everyInstrument())
    {
        SCOPED_TRACE (kind.name);
        Synth::Ptr source (kind.make());
        source->setCurrentProgram (2);
        source->setParameter (3, 0.3125);

        juce::MemoryBlock state ("x", 1); // getState appends
        source->getState (state);
        ASSERT_EQ ((int) state.getSize(), 1 + kind.stateSize);

        const auto* bytes = static_cast<const uint8_t*> (state.getData()) + 1;
        EXPECT_EQ (bytes[0], 2); // the index, little-endian
        EXPECT_EQ (bytes[1] + bytes[2] + bytes[3], 0);
        float value = 0.0f;
        std::memcpy (&value, bytes + 4 + 3 * 4, 4);
        EXPECT_EQ (value, 0.3125f);
        EXPECT_EQ (juce::String ((const char*) bytes + 4 + kind.numParameters * 4), source->getProgramName (2));

        Synth::Ptr copy (kind.make());
        copy->setState (bytes, kind.stateSize);
        EXPECT_EQ (copy->getCurrentProgramName(), source->getProgramName (2));
        for (int i = 0; i < kind.numParameters; ++i)
            EXPECT_EQ (copy->getParameter (i), source->getParameter (i)) << i;
    }
}

TEST (EngineInstruments, BrokenStatesLeaveAUsableInstrument)
{
    enum class Outcome
    {
        ignored,
        applied
    };

    struct Case
    {
        const char* what;
        int sizeChange;
        std::function<void (juce::MemoryBlock&, const InstrumentKind&)> breakIt;
        Outcome outcome;
        std::function<int (const InstrumentKind&)> expectedProgram;
    };

    const auto setIndex = [] (int index) {
        return [index] (juce::MemoryBlock& state, const InstrumentKind&) {
            const auto little = juce::ByteOrder::swapIfBigEndian ((uint32_t) index);
            std::memcpy (state.getData(), &little, 4);
        };
    };
    const auto setFirstValue = [] (float v) {
        return
            [v] (juce::MemoryBlock& state, const InstrumentKind&) { std::memcpy ((char*) state.getData() + 4, &v, 4); };
    };
    const auto last = [] (const InstrumentKind& kind) { return kind.numPrograms - 1; };
    const auto first = [] (const InstrumentKind&) { return 0; };
    const auto third = [] (const InstrumentKind&) { return 2; };
    const auto nothing = [] (juce::MemoryBlock&, const InstrumentKind&) {};
    const float inf = std::numeric_limits<float>::infinity();

    const Case cases[] = {
        { "program -1", 0, setIndex (-1), Outcome::applied, first },
        { "program 5", 0, setIndex (5), Outcome::applied,
          [] (const InstrumentKind& k) { return std::min (5, k.numPrograms - 1); } },
        { "program 999", 0, setIndex (999), Outcome::applied, last },
        { "a NaN value", 0, setFirstValue (std::numeric_limits<float>::quiet_NaN()), Outcome::applied, third },
        { "an infinite value", 0, setFirstValue (inf), Outcome::applied, third },
        { "a negative infinite value", 0, setFirstValue (-inf), Outcome::applied, third },
        { "a name without its zero byte", 0,
          [] (juce::MemoryBlock& state, const InstrumentKind& kind) {
              std::memset ((char*) state.getData() + 4 + kind.numParameters * 4, 'A', 24);
          },
          Outcome::applied, third },
        { "one byte short", -1, nothing, Outcome::ignored, first },
        { "one byte long", +1, nothing, Outcome::ignored, first },
    };

    for (const auto& kind : everyInstrument())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (kind.name) + ": " + c.what);

            Synth::Ptr source (kind.make());
            source->setCurrentProgram (2);
            auto state = stateOf (*static_cast<EngineSynth*> (source.get()));
            c.breakIt (state, kind);
            state.setSize ((size_t) ((int) state.getSize() + c.sizeChange), true);

            Synth::Ptr owner (kind.make());
            auto& synth = *static_cast<EngineSynth*> (owner.get());
            const auto before = stateOf (synth);
            synth.setState (state.getData(), (int) state.getSize());

            if (c.outcome == Outcome::ignored)
                EXPECT_EQ (stateOf (synth), before);

            EXPECT_EQ (synth.getCurrentProgramName(), synth.getProgramName (c.expectedProgram (kind)));
            EXPECT_NE (synth.getCurrentProgramName(), "Default");
            EXPECT_LE (synth.getCurrentProgramName().length(), 24);

            for (int i = 0; i < kind.numParameters; ++i)
            {
                EXPECT_GE (synth.getParameter (i), 0.0) << i;
                EXPECT_LE (synth.getParameter (i), 1.0) << i;
            }

            expectItPlays (synth);
        }
    }
}

TEST (EngineInstruments, AFrameWithoutNotesEndsEveryKeySentBeforeAndTheSameFrameAgainSendsNothing)
{
    for (const auto& kind : everyInstrument())
    {
        SCOPED_TRACE (kind.name);
        Synth::Ptr owner (kind.make());
        auto& synth = *static_cast<EngineSynth*> (owner.get());
        fixtures::EngineInstrumentRig rig (synth, 44100, 256);

        EXPECT_TRUE (synth.getSentKeys().empty()) << "the first block sends no note-offs";

        rig.block ({ note (1, 40), note (2, 47) });
        EXPECT_EQ (
            fixtures::bytesOf (synth.getBlockMidi()),
            (std::vector<std::vector<int>> { { 0xe0, 0, 64 }, { 0x90, 40, 100 }, { 0xe1, 0, 64 }, { 0x91, 47, 100 } }));

        rig.block ({ note (1, 40, 2), note (2, 47, 2) });
        EXPECT_TRUE (synth.getBlockMidi().isEmpty()) << "held notes send nothing";

        rig.block();
        EXPECT_EQ (fixtures::bytesOf (synth.getBlockMidi()),
                   (std::vector<std::vector<int>> { { 0x80, 40, 0 }, { 0x81, 47, 0 } }));
        EXPECT_TRUE (synth.getSentKeys().empty());

        rig.block();
        EXPECT_TRUE (synth.getBlockMidi().isEmpty());
    }
}

namespace
{
/** Every instrument at every rate and block size, a chord of thirty-two keys moving for the given
    time (and at least minBlocks blocks, enough for both controllers to come): nothing allocated,
    the sound finite and bounded. */
void playEveryRateAndBlockSize (double seconds, int minBlocks)
{
    const int rates[] = { 8000, 22050, 44100, 48000, 96000, 192000 };
    const int blockSizes[] = { 1, 7, 64, 512, 4096, 16384 };

    for (const auto& kind : everyInstrument())
    {
        for (const int rate : rates)
        {
            for (const int blockSize : blockSizes)
            {
                SCOPED_TRACE (juce::String (kind.name) + " at " + juce::String (rate) + " Hz in blocks of "
                              + juce::String (blockSize));

                Synth::Ptr owner (kind.make());
                auto& synth = *static_cast<EngineSynth*> (owner.get());
                synth.setParameter (synth.getNumParameters() - 1, 1.0); // overdrive, stretch tuning
                synth.prepare (rate, blockSize);

                juce::AudioBuffer<float> buffer (2, blockSize);
                TarvexFrame frame;
                int allocations = 0;
                float peak = 0.0f;
                const int blocks = juce::jmax (minBlocks, (int) (rate * seconds) / blockSize);

                for (int b = 0; b < blocks; ++b)
                {
                    // Thirty-two keys from the bottom to the top of the keyboard, held in turns,
                    // restruck now and then; a controller or two on the way.
                    frame.notes.clear();
                    frame.midi.clear();
                    for (int k = 0; k < 32; ++k)
                        if ((b / 4 + k) % 3 != 0)
                            frame.notes.push_back (note (1 + k % 2, 4 * k + 1, 1 + (b + k) % 9, 20.0f + 3.0f * k));
                    if (b % 11 == 5)
                        frame.midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, b % 128), 0);
                    if (b % 17 == 9)
                        frame.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 0);

                    AllocationGuard guard;
                    synth.process (buffer, &frame);
                    if (b > 0)
                        allocations += (int) guard.allocations();

                    ASSERT_TRUE (allFinite (buffer)) << "block " << b;
                    peak = std::max (peak, buffer.getMagnitude (0, blockSize));
                }

                EXPECT_EQ (allocations, 0);
                EXPECT_GT (peak, 0.0f);
                EXPECT_LT (peak, 16.0f);
            }
        }
    }
}
} // namespace

TEST (EngineInstruments, PlayEveryRateAndBlockSizeWithoutAllocatingAndWithFiniteSound)
{
    playEveryRateAndBlockSize (0.1, 18);
}

TEST (EngineInstrumentsLong, PlayEveryRateAndBlockSizeWithoutAllocatingAndWithFiniteSound)
{
    playEveryRateAndBlockSize (0.5, 40);
}

TEST (EngineInstruments, ControllersAtTheirExtremesKeepTheSoundFiniteAtEveryRate)
{
    // Each controller an engine answers (and some it does not), channel pressure and pitch bend at
    // their lowest and highest, on a chord held with the program's most resonant settings.
    const int controllers[] = { 1, 2, 3, 7, 11, 16, 64, 67, 71, 74, 120, 123, 127 };

    for (const auto& kind : everyInstrument())
    {
        for (const int rate : { 8000, 44100, 192000 })
        {
            for (const int value : { 0, 127 })
            {
                SCOPED_TRACE (juce::String (kind.name) + " at " + juce::String (rate) + " Hz, value "
                              + juce::String (value));
                Synth::Ptr owner (kind.make());
                auto& synth = *static_cast<EngineSynth*> (owner.get());
                for (int i = 0; i < kind.numParameters; ++i)
                    synth.setParameter (i, value == 0 ? 0.0 : 1.0);
                fixtures::EngineInstrumentRig rig (synth, rate, 256);

                const std::vector<TrackedNote> chord { note (1, 28, 1, 127.0f), note (1, 64, 1, 127.0f),
                                                       note (1, 100, 1, 127.0f) };
                rig.block (chord);
                for (const int number : controllers)
                    if (number != 123)
                        rig.block (chord, juce::MidiMessage::controllerEvent (1, number, value));
                rig.block (chord, juce::MidiMessage::channelPressureChange (1, value));
                rig.block (chord, juce::MidiMessage::pitchWheel (1, value == 0 ? 0 : 16383));
                rig.hold (chord, 0.5);
                rig.block (chord, juce::MidiMessage::controllerEvent (1, 123, value));
                rig.hold ({}, 0.2);

                for (int c = 0; c < 2; ++c)
                    for (const auto v : rig.channel (c))
                        ASSERT_TRUE (std::isfinite (v));
                float peak = 0.0f;
                for (const auto v : rig.channel (0))
                    peak = std::max (peak, std::abs (v));
                EXPECT_LT (peak, 64.0f); // everything at its loudest: no runaway
            }
        }
    }
}

TEST (EngineInstruments, TakeSettingsFromAnotherThreadWhileBlocksRun)
{
    for (const auto& kind : everyInstrument())
    {
        SCOPED_TRACE (kind.name);
        Synth::Ptr owner (kind.make());
        auto& synth = *static_cast<EngineSynth*> (owner.get());
        synth.prepare (44100, 128);

        std::atomic<bool> running { true };
        std::thread editor ([&] {
            juce::MemoryBlock state;
            for (int i = 0; running.load(); ++i)
            {
                synth.setParameter (i % kind.numParameters, (i % 101) / 100.0);
                if (i % 7 == 0)
                    synth.setCurrentProgram (i % kind.numPrograms);
                if (i % 13 == 0)
                {
                    state.reset();
                    synth.getState (state);
                    synth.setState (state.getData(), (int) state.getSize());
                }
                std::this_thread::yield();
            }
        });

        juce::AudioBuffer<float> buffer (2, 128);
        TarvexFrame frame;
        bool finite = true;

        for (int b = 0; b < 400; ++b)
        {
            frame.notes.clear();
            frame.notes.push_back (note (1, 36 + b % 48, 1 + b % 5, 90.0f));
            synth.process (buffer, &frame);
            finite = finite && allFinite (buffer);
        }

        running = false;
        editor.join();
        EXPECT_TRUE (finite);
    }
}

TEST (EngineInstruments, ABlockPassedAsSilenceIsTheSilenceTheEngineWouldPlay)
{
    // The reference plays every block through. The DX10 and the JX10 keep their LFO (and the JX10
    // its control steps and noise) still through a block with no voice and no event, where a
    // played block would turn them: their material keeps those out of the sound (no vibrato, no
    // LFO on the filter, no noise, no mod wheel; the JX10 in blocks of whole control steps), so
    // that whatever differs is a block passed while the engine still sounded. The Piano plays short
    // notes in blocks about as long as its widening delay, which rings on for that long after its
    // last voice. The E-Piano's own tests add its filter states, tremolo and gliding depths.
    EXPECT_GT (blocksPassedAsSilence<mdaEPiano> ({ 4, {} }), 100) << "E-Piano";
    EXPECT_GT (blocksPassedAsSilence<DX10> ({ 0, { { DX10::vibrato, 0.0f } }, false }), 100) << "DX10";
    EXPECT_GT (blocksPassedAsSilence<JX10Engine> (
                   { 0,
                     { { JX10Engine::vcfLfo, 0.0f }, { JX10Engine::vibratoAmount, 0.5f }, { JX10Engine::noise, 0.0f } },
                     false,
                     JX10Engine::controlInterval + 1 }),
               100)
        << "JX10";
    EXPECT_GT (blocksPassedAsSilence<PianoEngine> (
                   { 0,
                     { { PianoEngine::envelopeDecay, 0.2f }, { PianoEngine::envelopeRelease, 0.2f } },
                     true,
                     1,
                     2 * (PianoEngine::shortDelayMask + 1) }),
               100)
        << "Piano";
}

TEST (EngineInstruments, TheSynthMarksTheSilenceItsEnginePassesOnceTheNoteHasDiedAway)
{
    // Marked silence (the buffer's cleared flag) lets the slots after the instrument skip it.
    for (const auto& kind : everyInstrument())
    {
        SCOPED_TRACE (kind.name);
        Synth::Ptr owner (kind.make());
        auto& synth = *static_cast<EngineSynth*> (owner.get());
        fixtures::EngineInstrumentRig rig (synth, 44100, 256);

        rig.hold ({ note (1, 48, 1, 100.0f) }, 0.2);
        EXPECT_FALSE (rig.buffer.hasBeenCleared()) << "a note sounds";

        int firstMarked = -1;
        for (int b = 0; b < 20 * 44100 / 256 && firstMarked < 0; ++b)
        {
            rig.block();
            if (rig.buffer.hasBeenCleared())
                firstMarked = b;
        }

        EXPECT_GT (firstMarked, 0) << "marked only once the note's release has sounded";

        // Notes sound again after a marked block.
        rig.hold ({ note (1, 50, 1, 100.0f) }, 0.1);
        EXPECT_FALSE (rig.buffer.hasBeenCleared());
        EXPECT_GT (fixtures::rms (rig.buffer.getReadPointer (0), 256), 1.0e-4);
    }
}
