// The MIDI machine base: what it passes on, how it tells ended notes across blocks, its catalogue
// description, empty state, clears handed to the render thread, and allocation-free blocks.

#include "midimachines/MidiProcessor.h"
#include "midimachines/LegatoMidiProcessor.h"
#include "midimachines/VelocityMidiProcessor.h"
#include "support/AllocationGuard.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <string>

using fixtures::note;
using fixtures::pitchesOf;

namespace
{
/** A machine that keeps every note it is told to start and logs the starts and ends. */
struct EchoMachine : MidiProcessor
{
    EchoMachine()
        : MidiProcessor (EditorKind::parameters)
    {
    }

    juce::String getName() override { return "Echo"; }

    // Velocity 0 is the end of a note, any other value a start. The add is called without
    // replacement and refuses a key that is still held, so a restarted note sounds again only if
    // its end arrives first.
    void noteOn (int channel, int pitch, uint8_t velocity) override
    {
        events.push_back ((velocity == 0 ? "off " : "on ") + std::to_string (channel) + " " + std::to_string (pitch));

        if (velocity == 0)
            TarvexFrame::removeNote (outputFrame.notes, channel, pitch);
        else
            addNoteWithStealing (outputFrame.notes, channel, pitch, false, (float) velocity);
    }

    /** Like the machines whose parameter changes restart them. */
    void setParameter (int, double) override { requestOutputNotesClear(); }

    std::vector<std::string> events;
};

// Has no channels and no samples. The tests share it because they look only at the frame, not at
// audio.
juce::AudioBuffer<float> emptyAudio;
} // namespace

TEST (MidiProcessor, PassesTheFrameDataOnButNoNotes)
{
    auto input = fixtures::frameWithEveryField();
    input.notes = { note (1, 40, 1), note (1, 45, 3) };
    input.midi.addEvent (juce::MidiMessage::programChange (2, 5), 20);

    // The plain base is used here, not EchoMachine: its own noteOn adds nothing, so the output
    // list stays empty although note 40 starts in this block.
    MidiProcessor machine (EditorKind::parameters);
    machine.outputFrame.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 0); // replaced
    machine.process (emptyAudio, &input);

    const auto& out = machine.outputFrame;
    EXPECT_TRUE (out.notes.empty());
    EXPECT_EQ (fixtures::frameDataOf (out), fixtures::frameDataOf (input));
    EXPECT_TRUE (out.endedNotes.empty()) << "the output stage's scratch list is not frame data";
    // The keys of this block's input are kept even though no note was passed on. The next block
    // compares its input with them to find the ended notes.
    EXPECT_EQ (machine.previousNoteKeys, (std::vector<NoteKey> { { 1, 40 }, { 1, 45 } }));
}

TEST (MidiProcessor, AFreshMachineHasAnEmptyOutputFrame)
{
    MidiProcessor machine (EditorKind::sustain);
    // Pins the number behind the enumerator, so reordering EditorKind shows up here.
    EXPECT_EQ (editorCode (machine.getEditorKind()), 3);
    EXPECT_TRUE (machine.outputFrame.notes.empty());
    EXPECT_EQ (machine.outputFrame.lowestPitch, 20);
    EXPECT_EQ (machine.outputFrame.highestPitch, 127);
    EXPECT_EQ (machine.outputFrame.frameDuration, 0.0f);
    EXPECT_EQ (machine.outputFrame.analysis.pitchSet, 0u);
    EXPECT_TRUE (machine.previousNoteKeys.empty());
}

TEST (MidiProcessor, NotesEndWhenTheyLeaveTheInputOrStartAgain)
{
    // The rows are consecutive blocks of one machine, so each depends on the row before and their
    // order matters. When 45 moves to channel 2 it arrives with age 3: the old key ends, but no
    // start is sent, since only age 1 starts a note. The next row still ends 2 45, because the
    // remembered keys come from the input and not from the events sent.
    const struct
    {
        const char* what;
        std::vector<TrackedNote> input;
        std::vector<std::string> events;
    } blocks[] = {
        { "40 starts", { note (1, 40, 1) }, { "on 1 40" } },
        { "40 held, 45 starts", { note (1, 40, 2), note (1, 45, 1) }, { "on 1 45" } },
        { "40 left the input", { note (1, 45, 2) }, { "off 1 40" } },
        { "45 struck again", { note (1, 45, 1) }, { "off 1 45", "on 1 45" } },
        { "45 moves to channel 2", { note (2, 45, 3) }, { "off 1 45" } },
        { "nothing", {}, { "off 2 45" } },
        { "still nothing", {}, {} },
    };

    EchoMachine machine;
    TarvexFrame input;

    for (const auto& block : blocks)
    {
        // Only the log is reset between rows. The machine keeps its remembered keys, which is what
        // the next row is tested against.
        machine.events.clear();
        input.notes = block.input;
        machine.process (emptyAudio, &input);
        EXPECT_EQ (machine.events, block.events) << block.what;
    }
}

TEST (MidiProcessor, ANullFrameChangesNothing)
{
    EchoMachine machine;
    TarvexFrame input;
    input.notes = { note (1, 40, 1) };
    machine.process (emptyAudio, &input);

    // A block without a frame is not the same as a block with an empty frame: an empty one would
    // end note 40, while this one must leave both the output list and the remembered keys as they
    // were.
    machine.process (emptyAudio, nullptr);

    EXPECT_EQ (pitchesOf (machine.outputFrame.notes), (std::vector<int> { 40 }));
    EXPECT_EQ (machine.previousNoteKeys, (std::vector<NoteKey> { { 1, 40 } }));
}

TEST (MidiProcessor, DescribesItselfAsAMidiMachineFoundByName)
{
    EchoMachine machine;
    juce::PluginDescription description;
    // Starts from non-zero values, so the zeros expected below prove that the machine overwrites
    // these fields.
    description.uniqueId = 99;
    description.numInputChannels = 2;
    machine.fillPluginDescription (description);

    EXPECT_EQ (description.name, "Echo");
    EXPECT_EQ (description.descriptiveName, "Echo");
    EXPECT_EQ (description.fileOrIdentifier, "Echo");
    EXPECT_EQ (description.pluginFormatName, "MidiMachine");
    EXPECT_EQ (description.category, "MidiMachine");
    EXPECT_EQ (description.manufacturerName, "Pelvanore");
    EXPECT_EQ (description.version, "1.0");
    // juce::Time counts months from 0, so the second argument means February. The final true
    // selects local time.
    EXPECT_EQ (description.lastFileModTime, juce::Time (2015, 1, 1, 1, 1, 0, 0, true));
    EXPECT_EQ (description.uniqueId, 0);
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 0);

    MidiProcessor base (EditorKind::parameters);
    EXPECT_EQ (base.getName(), "Abstract");
    EXPECT_EQ (base.getTypeName(), "Pelvanore");
}

TEST (MidiProcessor, TheNoteStagesHaveOneUnnamedProgramAndNoParametersOrState)
{
    const Tuning tuning;
    // Each new object is owned by its reference-counted pointer and released with the array. The
    // tuning is declared first and therefore outlives the stage that was given its address.
    const juce::ReferenceCountedObjectPtr<VSTHostProcessor> stages[] = {
        new MidiProcessor (EditorKind::parameters),
        new LegatoMidiProcessor (100),
        new VelocityMidiProcessor (&tuning),
    };

    for (const auto& stage : stages)
    {
        const auto name = stage->getName();

        EXPECT_EQ (stage->getNumPrograms(), 1) << name;
        // The name of program 0 is empty while the current program's name is "Default"; the two
        // calls do not agree and both results are pinned.
        EXPECT_EQ (stage->getProgramName (0), "") << name;
        EXPECT_EQ (stage->getCurrentProgramName(), "Default") << name;
        EXPECT_EQ (stage->getNumParameters(), 0) << name;
        EXPECT_EQ (stage->getNumInputChannels(), 0) << name;
        EXPECT_EQ (stage->getNumOutputChannels(), 0) << name;

        juce::StringArray parameterNames;
        stage->getParameterNames (parameterNames);
        EXPECT_TRUE (parameterNames.isEmpty()) << name;

        // The block starts with three bytes of content, so the size check catches a getState that
        // appends something as well as one that clears or replaces the block.
        juce::MemoryBlock state ("abc", 3);
        stage->getState (state);
        EXPECT_EQ (state.getSize(), 3u) << name << ": the state adds nothing to the block";

        // Seven floats are 28 bytes, so the largest size passed below ends exactly at the end of
        // the array.
        const float anything[7] {};
        for (int size : { 0, 4, 28 })
            stage->setState (anything, size);
        stage->getState (state);
        EXPECT_EQ (state.getSize(), 3u) << name;
    }
}

TEST (MidiProcessor, AClearRequestedFromTheMessageThreadTakesEffectAtTheNextBlock)
{
    EchoMachine machine;
    TarvexFrame input;
    input.notes = { note (1, 40, 1), note (1, 45, 1) };
    machine.process (emptyAudio, &input);
    ASSERT_EQ (pitchesOf (machine.outputFrame.notes), (std::vector<int> { 40, 45 }));

    // EchoMachine's setter only requests the clear. The list is emptied by the next process call,
    // which keeps all changes to it on the thread that renders.
    machine.setParameter (0, 0.5);
    EXPECT_EQ (machine.outputFrame.notes.size(), 2u) << "the setter leaves the render thread's list alone";

    // 40 and 45 arrive with age 2, so no start event puts them back after the clear. Only 50, with
    // age 1, is added to the emptied list.
    input.notes = { note (1, 40, 2), note (1, 45, 2), note (1, 50, 1) };
    machine.process (emptyAudio, &input);
    EXPECT_EQ (pitchesOf (machine.outputFrame.notes), (std::vector<int> { 50 }))
        << "emptied before this block's events, which then start 50";

    // 50 is now held and gets no new start, so it can be in the output only if the earlier request
    // was used up by the previous block.
    input.notes = { note (1, 40, 3), note (1, 45, 3), note (1, 50, 2), note (1, 52, 1) };
    machine.process (emptyAudio, &input);
    EXPECT_EQ (pitchesOf (machine.outputFrame.notes), (std::vector<int> { 50, 52 })) << "one request clears once";
}

TEST (MidiProcessor, SteadyStateBlocksDoNotAllocate)
{
    EchoMachine machine;
    // Reserved up front so that logging an event does not grow the vector inside the measured
    // blocks.
    machine.events.reserve (64);
    TarvexFrame starts, holds;
    starts.notes = { note (1, 40, 1), note (2, 45, 1) };
    starts.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    holds.notes = { note (1, 40, 2) };
    holds.midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 5);

    // The warm-up rounds let the machine's lists and MIDI buffers grow to the size these two
    // frames need. Both frames are run because switching between them starts and ends 45 and
    // strikes 40 again.
    for (int i = 0; i < 3; ++i)
    {
        machine.process (emptyAudio, &starts);
        machine.process (emptyAudio, &holds);
    }
    // Clearing keeps the reserved capacity. The measured pair logs four events: 40 ends and starts
    // again, 45 starts, then 45 ends.
    machine.events.clear();

    EXPECT_NO_HEAP_TRAFFIC (machine.process (emptyAudio, &starts); machine.process (emptyAudio, &holds));
}
