#pragma once

// MIDI events put at the end of a juce::MidiBuffer at once. MidiBuffer::addEvent looks for an
// event's place from the buffer's first event on, and addEvents adds one event at a time that
// way, so that a buffer filled event by event takes time in the square of its events: thousands
// of control changes a block (a script's) took seconds. Where the caller knows the events belong
// at the end (a frame's MIDI, whose events all lie at sample 0 in the order they came, or events
// added in time order) these put them there directly, in the buffer's own layout (each event's
// sample position as an int32 and its size as a uint16, then its bytes).
//
// Threads: any; a buffer belongs to one thread at a time. Nothing allocates while the buffer's
// storage has room (it grows as MidiBuffer's own does).

#include <juce_audio_basics/juce_audio_basics.h>

namespace MidiAppend
{
/** Appends an event of numBytes bytes (1 to 65535; others are left out) at samplePosition, which
    must not lie before the buffer's last event. */
void event (juce::MidiBuffer& buffer, const void* bytes, int numBytes, int samplePosition);

/** The same for a message. */
void message (juce::MidiBuffer& buffer, const juce::MidiMessage& message, int samplePosition);

/** Appends every event of source, later by sampleDelta: source's first event, so shifted, must not
    lie before the buffer's last event. */
void events (juce::MidiBuffer& buffer, const juce::MidiBuffer& source, int sampleDelta);
} // namespace MidiAppend
