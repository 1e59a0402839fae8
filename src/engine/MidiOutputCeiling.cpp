/*
 * Charges each frame's MIDI against the bytes left in the host block and counts what doesn't fit,
 * for one log line.
 */
#include "engine/MidiOutputCeiling.h"

int MidiOutputCeiling::take (const TarvexFrame& frame) noexcept
{
    int past = 0;
    const int bytes = TarvexFrame::fittingMidiBytes (frame.midi, bytesLeft, past);
    bytesLeft -= bytes;

    // With 2 past and 3 dropped earlier, 5 are added.
    if (const int count = past + frame.midiDropped; count > 0)
        dropped.fetch_add (count, std::memory_order_relaxed);

    return bytes;
}

bool MidiOutputCeiling::popLogLine (juce::String& line)
{
    const int count = getDropped();

    if (count == 0 || said)
        return false;

    said = true;
    line = logPrefix + juce::String (count) + " " + TarvexFrame::midiCeilingNotice();
    return true;
}
