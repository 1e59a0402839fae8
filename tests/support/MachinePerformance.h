#pragma once

// A player's busy performance for the MIDI machines' sweep test and benchmark: six notes in C on
// two channels, each restarting every few blocks and wobbling in pitch and level, with the pedal
// controllers 64, 4 and 0 switching now and then and a pitch wheel passing by.

#include "support/NoteFixtures.h"

#include <cmath>

namespace fixtures
{
/** Writes block number `block` of the performance into frame (its notes and MIDI). */
inline void performBlock (int block, TarvexFrame& frame)
{
    static const int pitches[6] = { 33, 40, 45, 50, 55, 59 };

    frame.notes.clear();
    for (int i = 0; i < 6; ++i)
    {
        const int period = 8 + 3 * i;
        const int age = 1 + (block + i) % period;
        const float wobble = 0.2f * std::sin (0.7f * (float) block + (float) i);
        frame.notes.push_back (note (1 + i % 2, pitches[i], age, 60.0f + 6.0f * (float) i, pitches[i] + wobble));
    }

    frame.midi.clear();
    if (block % 16 == 3)
        frame.midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (block / 16) % 2 == 0 ? 127 : 0), 0);
    if (block % 24 == 5)
        frame.midi.addEvent (juce::MidiMessage::controllerEvent (1, 4, (block / 24) % 2 == 0 ? 100 : 10), 1);
    if (block % 40 == 7)
        frame.midi.addEvent (juce::MidiMessage::controllerEvent (2, 0, 3), 2);
    if (block % 7 == 1)
        frame.midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192 + 50 * (block % 9)), 3);
}
} // namespace fixtures
