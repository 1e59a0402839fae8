/*
 * Carries a frame through one block of a MIDI machine: ended notes are found against the stored
 * keys, the keys are renewed, the frame data is copied and the events go to the virtual handlers.
 * Output notes stay until something removes them. Other threads reach them only through an atomic
 * request flag.
 */
#include "midimachines/MidiProcessor.h"

MidiProcessor::MidiProcessor (EditorKind kind)
    : editorKind (kind)
{
    previousNoteKeys.reserve (TarvexFrame::maxNotes);
    endedNoteKeys.reserve (TarvexFrame::maxNotes);
}

MidiProcessor::~MidiProcessor() = default;

void MidiProcessor::fillPluginDescription (juce::PluginDescription& description)
{
    const auto name = getName();

    description.name = name;
    description.descriptiveName = name;
    description.pluginFormatName = formatName;
    description.category = formatName;
    description.manufacturerName = makerName;
    description.version = machineVersion;
    description.fileOrIdentifier = name;
    description.lastFileModTime = builtInModuleTime();
    description.uniqueId = 0;
    description.isInstrument = false;
    description.numInputChannels = 0;
    description.numOutputChannels = 0;
}

void MidiProcessor::process (juce::AudioBuffer<float>&, TarvexFrame* frame)
{
    // Runs before the null check, so a requested clear takes effect even in a block without a
    // frame.
    applyRequestedOutputClear();

    if (frame == nullptr)
        return;

    // Must precede collectNoteKeys, which overwrites the keys compared here. The result lives in a
    // separate list and stays valid.
    const auto& ended = findEndedNotes (*frame);
    TarvexFrame::collectNoteKeys (*frame, previousNoteKeys);
    copyFrameData (*frame);
    processFrame (*frame, ended);
}

const std::vector<NoteKey>& MidiProcessor::findEndedNotes (const TarvexFrame& input)
{
    MidiTransformer::findEndedNotes (previousNoteKeys, input, endedNoteKeys);
    return endedNoteKeys;
}

void MidiProcessor::copyFrameData (const TarvexFrame& input, TarvexFrame& output)
{
    // With one frame as both source and target, clearQuick below would wipe the MIDI data before
    // it was copied.
    if (&input == &output)
        return;

    output.analysis = input.analysis;

    // A byte copy into the output's own storage; MidiBuffer's assignment allocates afresh.
    output.midi.data.clearQuick();
    output.midi.data.addArray (input.midi.data);
    output.midiDropped = input.midiDropped;

    output.legato = input.legato;
    output.afterTouch = input.afterTouch;
    output.pitchBendRange = input.pitchBendRange;
    output.lowestPitch = input.lowestPitch;
    output.highestPitch = input.highestPitch;
    output.frameDuration = input.frameDuration;
    output.inputEnvelope = input.inputEnvelope;
}

void MidiProcessor::requestOutputNotesClear() noexcept
{
    outputClearRequested.store (true, std::memory_order_release);
}

void MidiProcessor::applyRequestedOutputClear()
{
    // Reading and resetting in one step means that a request arriving during the clear stays set
    // for the next block.
    if (outputClearRequested.exchange (false, std::memory_order_acquire))
        outputFrame.notes.clear();
}

bool MidiProcessor::addOutputNoteBeforeRefresh (int channel, int pitch, bool replace, float level)
{
    auto& notes = outputFrame.notes;

    // Leaving here on failure keeps the age change below from hitting an unrelated last note.
    if (! addNoteWithStealing (notes, channel, pitch, replace, level))
        return false;

    --notes.back().frames;
    return true;
}
