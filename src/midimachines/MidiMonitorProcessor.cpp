/*
 * Turns each frame into MIDI messages and queues them for a reader on another thread. The list of
 * sent keys links one block to the next.
 */
#include "midimachines/MidiMonitorProcessor.h"

MidiMonitorProcessor::MidiMonitorProcessor()
    : MidiProcessor (EditorKind::midiMonitor)
{
    sentNoteKeys.reserve (TarvexFrame::maxNotes);
    blockMidi.ensureSize (TarvexFrame::reservedMidiBytes);
}

MidiMonitorProcessor::~MidiMonitorProcessor() = default;

void MidiMonitorProcessor::process (juce::AudioBuffer<float>&, TarvexFrame* frame)
{
    if (frame == nullptr)
        return;

    // toMidi needs the previous block's keys to find note changes, so the keys are replaced only
    // afterwards.
    TarvexFrame::toMidi (*frame, sentNoteKeys, blockMidi);
    TarvexFrame::collectNoteKeys (*frame, sentNoteKeys);

    for (const auto metadata : blockMidi)
        messageLog.writeDroppingOldest (metadata.getMessage());
}

int MidiMonitorProcessor::readLoggedMessages (juce::MidiMessage* destination, int maxMessages)
{
    if (destination == nullptr || maxMessages <= 0)
        return 0;

    return messageLog.pop (destination, maxMessages);
}
