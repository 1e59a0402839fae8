// Every built-in MIDI machine and tool under the same checks: how it names itself for the
// catalogue, blocks of one to 16384 samples at the usual rates without allocating and with sane
// output, bad parameter values and states of every wrong size, notes outside MIDI handed on by an
// earlier machine, and settings changed on another thread while blocks run.

#include "midimachines/ArpeggiatorProcessor.h"
#include "midimachines/BassMidiProcessor.h"
#include "midimachines/BasslineMidiProcessor.h"
#include "midimachines/ChordWheelProcessor.h"
#include "midimachines/FrequencyResponseProcessor.h"
#include "midimachines/MidiMonitorProcessor.h"
#include "midimachines/OscilloscopeProcessor.h"
#include "midimachines/PianoKeysProcessor.h"
#include "midimachines/PolyTuneProcessor.h"
#include "midimachines/SustainMidiProcessor.h"
#include "midimachines/TransposeMidiProcessor.h"
#include "midimachines/WaveformProcessor.h"
#include "support/AllocationGuard.h"
#include "support/MachinePerformance.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using fixtures::note;

namespace
{
// One row of the table that most of these tests walk. It pairs what the machine should report with
// a way to build a fresh one, so a machine added to everyMachine() gets every check without
// further code.
struct MachineKind
{
    // The name is also a key: expectParametersInRange, the older Arpeggiator state and the chain
    // order compare against it, so a rename has to reach those places too.
    const char* name;
    int editorType; // the code a patch stores
    // It also fixes the size of a saved state, at four bytes a parameter: 7 parameters for
    // "Bassline" make 28 bytes.
    int numParameters;
    // Returns a new object that the caller owns; the tests put it straight into a
    // MidiProcessor::Ptr.
    std::function<MidiProcessor*()> make;
    // Each pair is a parameter index and the value handed to setParameter, applied in the order
    // listed.
    std::vector<std::pair<int, double>> busySettings; // settings that exercise the pedals and timing
};

// The table is built on the first call and then shared. Row order carries no meaning, since the
// chain test looks positions up by name, and editor codes may repeat: "Bassline only" and
// "Arpeggiator" both have 1.
const std::vector<MachineKind>& everyMachine()
{
    static const std::vector<MachineKind> kinds {
        { "Bassline", 5, 7, [] { return new BasslineMidiProcessor(); }, { { 4, 0.0 }, { 2, 0.5 }, { 3, 0.0 } } },
        { "Bassline only", 1, 2, [] { return new BassMidiProcessor(); }, { { 0, 1.0 } } },
        { "Transposer",
          4,
          5,
          [] { return new TransposeMidiProcessor(); },
          { { 0, 1.0 }, { 1, 0.3 }, { 3, 4 / 127.0 }, { 4, 1.0 } } },
        { "Sustain", 3, 2, [] { return new SustainMidiProcessor(); }, { { 0, 0.02 } } },
        { "Arpeggiator",
          1,
          6,
          [] { return new ArpeggiatorProcessor(); },
          { { 2, 1.0 }, { 3, 1.0 }, { 5, 0.0 }, { 1, 0.5 } } },
        { "MIDI Monitor", 16, 0, [] { return new MidiMonitorProcessor(); }, {} },
        { "Waveform", 11, 0, [] { return new WaveformProcessor(); }, {} },
        { "Keyboard", 15, 0, [] { return new PianoKeysProcessor(); }, {} },
        { "Chord Wheel", 13, 2, [] { return new ChordWheelProcessor(); }, { { 0, 0.5 }, { 1, 1.0 } } },
        { "Poly Tuner", 12, 0, [] { return new PolyTuneProcessor(); }, {} },
        { "Oscilloscope", 14, 0, [] { return new OscilloscopeProcessor(); }, {} },
        { "Frequency Response", 18, 0, [] { return new FrequencyResponseProcessor(); }, {} },
    };
    return kinds;
}

/** The output a next stage can take: at most 32 notes, each new or older with finite values,
    and no more MIDI than came in plus the copies a machine may add. */
void expectSaneOutput (const MidiProcessor& machine, const TarvexFrame& input, const std::string& what)
{
    const auto& out = machine.outputFrame;
    // A failed ASSERT leaves only this helper, not the test that called it, so a caller that wants
    // to stop must ask HasFatalFailure() itself.
    ASSERT_LE (out.notes.size(), (size_t) TarvexFrame::maxNotes) << what;

    for (const auto& n : out.notes)
    {
        // A note's first block counts as 1, so 0 or less would be a note that has not begun.
        EXPECT_GE (n.frames, 1) << what << ", pitch " << n.pitch;
        EXPECT_TRUE (std::isfinite (n.currentPitch())) << what << ", pitch " << n.pitch;
        EXPECT_TRUE (std::isfinite (n.levelHistory.latest())) << what << ", pitch " << n.pitch;
        EXPECT_GE (n.channel, 1) << what;
        EXPECT_LE (n.channel, 16) << what;
    }

    // Doubling allows one added event for each that came in. With no MIDI in the input the limit
    // is 0, so a machine may not send events of its own.
    EXPECT_LE (out.midi.getNumEvents(), 2 * input.midi.getNumEvents()) << what;
}

void applySettings (MidiProcessor& machine, const std::vector<std::pair<int, double>>& settings)
{
    for (const auto& [index, value] : settings)
        machine.setParameter (index, value);
}

std::vector<double> parametersOf (MidiProcessor& machine)
{
    // The snapshots are later compared for exact equality, so reading a parameter twice must give
    // the same double. A NaN in either one would fail the comparison, because NaN never equals
    // itself.
    std::vector<double> values;
    for (int i = 0; i < machine.getNumParameters(); ++i)
        values.push_back (machine.getParameter (i));
    return values;
}

/** Every parameter is a finite value in its range; only "Bassline only"'s highest pitch reads
    above 1, up to MIDI pitch 127. */
void expectParametersInRange (MidiProcessor& machine, const std::string& what)
{
    for (int i = 0; i < machine.getNumParameters(); ++i)
    {
        const double value = machine.getParameter (i);
        EXPECT_TRUE (std::isfinite (value)) << what << ", parameter " << i;
        EXPECT_GE (value, 0.0) << what << ", parameter " << i;
        // The wider limit, about 5.82, holds for index 0 of that one machine; its other parameter
        // and all other machines stop at 1.
        EXPECT_LE (value, machine.getName() == "Bassline only" && i == 0 ? 99.0 / 17.0 : 1.0)
            << what << ", parameter " << i;
    }
}

// A buffer with no channels and no samples, for tests where only notes matter. The audio tools get
// it too, so process() has to cope with having nothing to read.
juce::AudioBuffer<float> noAudio;
} // namespace

TEST (BuiltInMachines, EveryMachineDescribesItselfForTheCatalogue)
{
    for (const auto& kind : everyMachine())
    {
        MidiProcessor::Ptr machine (kind.make());

        EXPECT_EQ (machine->getName(), kind.name);
        EXPECT_EQ (machine->getTypeName(), "Pelvanore") << kind.name;
        // Patches store this number, so a changed code would make saved patches name a different
        // editor.
        EXPECT_EQ (editorCode (machine->getEditorKind()), kind.editorType) << kind.name;
        EXPECT_EQ (machine->getNumPrograms(), 1) << kind.name;
        EXPECT_EQ (machine->getProgramName (0), "") << kind.name;
        EXPECT_EQ (machine->getNumParameters(), kind.numParameters) << kind.name;
        EXPECT_EQ (machine->getNumInputChannels(), 0) << kind.name;

        juce::PluginDescription description;
        machine->fillPluginDescription (description);
        EXPECT_EQ (description.name, kind.name);
        // These machines are found by name, so the identifier is the name again and a renamed
        // machine would no longer match it.
        EXPECT_EQ (description.fileOrIdentifier, kind.name);
        EXPECT_EQ (description.pluginFormatName, "MidiMachine") << kind.name;

        juce::MemoryBlock state;
        machine->getState (state);
        // A machine without parameters must write an empty state, and "Chord Wheel" with its two
        // writes 8 bytes.
        EXPECT_EQ (state.getSize(), 4u * (size_t) kind.numParameters) << kind.name;
    }
}

TEST (BuiltInMachines, EveryMachineRunsBlocksOfOneTo16384SamplesWithoutAllocating)
{
    const int rates[] = { 44100, 48000, 96000 };
    const int blockSizes[] = { 1, 2, 32, 64, 256, 512, 1024, 2048, 4096, 8192, 16384 };
    // The first eight blocks of each size may allocate, which leaves room for buffers to grow to a
    // new block size; the other 88 may not.
    constexpr int warmUpBlocks = 8;
    constexpr int blocksPerRun = 96;

    // Allocated once at the largest size, so the shorter blocks below can reuse the same memory.
    juce::AudioBuffer<float> audio (2, 16384);
    TarvexFrame input;

    for (const auto& kind : everyMachine())
    {
        for (const bool busy : { false, true })
        {
            // One machine lives through all rates and block sizes, so notes and buffers left from
            // one run carry over into the next, as when the user changes the audio settings.
            MidiProcessor::Ptr machine (kind.make());
            if (busy)
                applySettings (*machine, kind.busySettings);

            for (const int rate : rates)
            {
                // Announces 512 samples whatever follows, so blocks of up to 16384 also show that
                // a machine does not rely on the announced size as a limit.
                machine->prepare (rate, 512);

                for (const int blockSize : blockSizes)
                {
                    // The last argument keeps the existing allocation when the new size fits in
                    // it.
                    audio.setSize (2, blockSize, false, false, true);
                    // The second channel runs 100 samples ahead, which is 5 radians of the same
                    // sine, so the two channels differ.
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < blockSize; ++i)
                            audio.setSample (c, i, 0.5f * std::sin (0.05f * (float) (i + 100 * c)));

                    // The block's length in milliseconds, which has to follow size and rate: 1
                    // sample at 96000 gives about 0.01 ms, 16384 samples at 44100 about 371.5 ms.
                    input.frameDuration = 1000.0f * (float) blockSize / (float) rate;
                    const auto what = std::string (kind.name) + (busy ? " (busy)" : "") + ", "
                                      + std::to_string (blockSize) + " samples at " + std::to_string (rate);

                    long allocations = 0;
                    for (int block = 0; block < blocksPerRun; ++block)
                    {
                        // The input is prepared before the guard exists, so its own allocations
                        // are not charged to the machine.
                        fixtures::performBlock (block, input);

                        AllocationGuard guard;
                        machine->process (audio, &input);
                        // Read directly after process(), before the checks below can allocate for
                        // a failure message.
                        if (block >= warmUpBlocks)
                            allocations += guard.allocations();

                        expectSaneOutput (*machine, input, what);
                        // Ends the test at the first block with too many notes; otherwise the same
                        // failure would repeat through the remaining runs.
                        if (::testing::Test::HasFatalFailure())
                            return;
                    }

                    EXPECT_EQ (allocations, 0) << what;
                }
            }
        }
    }
}

TEST (BuiltInMachines, BadParameterValuesAndStatesLeaveEveryMachineUsable)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The values cover what is not finite, what is finite but outside 0 to 1, and 1.0e300, which
    // is finite as a double but too large for a float.
    const double badValues[] = { std::nan (""), inf, -inf, -1.0, 2.0, 1.0e300 };
    // Every machine gets every size, so one machine's right size is another's wrong one: 28 bytes
    // fit "Bassline", 24 "Arpeggiator", 20 "Transposer" and 8 the machines with two parameters. 27
    // and 29 miss by one byte, and -4 is no size at all.
    const int badSizes[] = { 0, 7, 16, 24, 27, 29, 28, 8, 20, 4, -4 };

    for (const auto& kind : everyMachine())
    {
        MidiProcessor::Ptr machine (kind.make());
        const std::string name = kind.name;

        // Runs from one below the first index to one past the last, so a machine without
        // parameters is still tried with -1 and 0.
        for (int index = -1; index <= kind.numParameters; ++index)
        {
            for (const double value : badValues)
            {
                const auto before = parametersOf (*machine);
                machine->setParameter (index, value);
                expectParametersInRange (*machine, name + " after " + std::to_string (value));
                // NaN and unknown indices must change nothing. Infinities and values outside the
                // range may move a valid parameter, as long as it still reads within its range.
                if (std::isnan (value) || index < 0 || index >= kind.numParameters)
                    EXPECT_EQ (parametersOf (*machine), before) << name << ": ignored";
            }
        }

        // Blocks whose every float is NaN: a wrong size changes nothing; a size the machine reads
        // leaves the NaN values out.
        std::vector<float> nans (16, std::numeric_limits<float>::quiet_NaN());
        // The largest size, 29 bytes, stays well inside the 64 bytes that the sixteen floats
        // occupy.
        for (const int size : badSizes)
        {
            const auto before = parametersOf (*machine);
            machine->setState (nans.data(), size);
            expectParametersInRange (*machine, name + " after a state of " + std::to_string (size) + " bytes");

            // Size 0 is left out, so a machine without parameters falls under the "wrong size"
            // check, where two empty snapshots compare equal.
            const bool readsSize = size == 4 * kind.numParameters && size > 0;
            // The Arpeggiator also accepts a state of an older length. What that does to each
            // parameter is left open here; only the range check above applies to it.
            const bool olderArpeggio = name == "Arpeggiator" && size == ArpeggiatorProcessor::olderStateBytes;
            if (! readsSize && ! olderArpeggio)
                EXPECT_EQ (parametersOf (*machine), before) << name << ", " << size << " bytes";
            if (readsSize)
                EXPECT_EQ (parametersOf (*machine), before) << name << ", " << size << " bytes of NaN";
        }
        // A null pointer with a size that would otherwise be accepted, so the size check alone
        // cannot turn it away.
        machine->setState (nullptr, 4 * kind.numParameters);

        // Still working: a performance runs as it should.
        TarvexFrame input;
        input.frameDuration = 5.8f;
        for (int block = 0; block < 64; ++block)
        {
            fixtures::performBlock (block, input);
            machine->process (noAudio, &input);
            expectSaneOutput (*machine, input, name + " after bad values");
        }
    }
}

TEST (BuiltInMachines, NotesOutsideMidiFromAnEarlierMachineAreSafe)
{
    // The note machines in one chain, each fed the output of the one before, as the player does,
    // and every tool fed the chain's output; the first input holds keys no MIDI message can carry.
    const juce::StringArray chainOrder { "Transposer", "Arpeggiator", "Sustain", "Bassline", "Bassline only" };
    // The chain starts as five empty slots, filled by position because the table lists the
    // machines in another order; the tools are appended as they turn up.
    std::vector<MidiProcessor::Ptr> chain (5), tools;
    for (const auto& kind : everyMachine())
    {
        const int position = chainOrder.indexOf (kind.name);
        // indexOf gives -1 for a tool. The reference from emplace_back is used only within this
        // pass, before a later append could move the elements.
        auto& machine = position >= 0 ? chain[(size_t) position] : tools.emplace_back();
        machine = kind.make();
        applySettings (*machine, kind.busySettings);
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int oddPitches[] = { -1000, -1, 0, 127, 128, 200, 1 << 20 };
    const int oddChannels[] = { 0, 1, 17, -3, 1000 };

    TarvexFrame input;
    for (int block = 0; block < 200; ++block)
    {
        fixtures::performBlock (block, input);
        // Keeps two ordinary notes beside the odd ones. With the seven below and the two NaN notes
        // the input holds 11, well under the limit of 32.
        input.notes.resize (2);
        // Every fifth block claims to last no time at all, so a machine that divides by the
        // duration meets a zero.
        input.frameDuration = block % 5 == 0 ? 0.0f : 5.8f;

        for (int i = 0; i < 7; ++i)
        {
            // Ages run from 1 to 6 and start over, so each odd pitch is struck anew every six
            // blocks. The channel also moves on with each block, so a note can appear in mid-life
            // on a channel where it never began.
            const int age = 1 + (block + i) % 6;
            input.notes.push_back (note (oddChannels[(size_t) (i + block) % 5], oddPitches[i], age, 90.0f));
        }
        // These two have valid keys but a broken measurement: first the level is NaN, then the
        // current pitch.
        input.notes.push_back (note (1, 64, 1 + block % 4, nan));
        input.notes.push_back (note (1, 66, 1 + block % 3, 80.0f, nan));

        TarvexFrame* frame = &input;
        for (auto& machine : chain)
        {
            machine->process (noAudio, frame);
            ASSERT_LE (machine->outputFrame.notes.size(), (size_t) TarvexFrame::maxNotes) << machine->getName();
            // The next machine reads this output in place. That works because the chain keeps
            // every machine alive and each one fills its own frame.
            frame = &machine->outputFrame;
        }

        for (auto& tool : tools)
            tool->process (noAudio, frame);
    }
}

TEST (BuiltInMachines, SettingsChangedOnTheMessageThreadWhileBlocksRun)
{
    for (const auto& kind : everyMachine())
    {
        MidiProcessor::Ptr machine (kind.make());
        std::atomic<bool> running { true };

        std::thread messageThread ([&] {
            // The fixed seed repeats the same series of settings on each run; how they interleave
            // with the blocks still varies.
            juce::Random random (7);
            juce::MemoryBlock state;
            while (running)
            {
                // nextInt needs a limit above zero. A machine without parameters gets 1 and so
                // index 0, which it has to ignore.
                const int n = juce::jmax (1, kind.numParameters);
                machine->setParameter (random.nextInt (n), random.nextDouble());
                machine->getParameter (random.nextInt (n));
                state.reset();
                machine->getState (state);
                // Writes back the state just read, so a whole restore also lands between or during
                // blocks.
                machine->setState (state.getData(), (int) state.getSize());
            }
        });

        TarvexFrame input;
        input.frameDuration = 5.8f;
        for (int block = 0; block < 400; ++block)
        {
            fixtures::performBlock (block, input);
            machine->process (noAudio, &input);
            // Settings can change in the middle of a block, so no particular notes can be
            // expected, only the limit on their number.
            ASSERT_LE (machine->outputFrame.notes.size(), (size_t) TarvexFrame::maxNotes) << kind.name;
        }

        running = false;
        // The thread uses the machine, the flag and the table row by reference, so it must finish
        // before this pass ends and the next machine is made.
        messageThread.join();
    }
}
