#pragma once

// The note-event interface of the player and the MIDI machines. The note-list operations they
// share with the recognition's note tracking, the script note function and the pad synthesizer
// live in model/NoteList.h; the static members below hand over to them, for the machines that
// derive from this class.
//
// processFrame turns one frame into a stream of events (note ends, note starts, key pressure,
// pitch bend, raw MIDI) delivered to the virtual handlers, which do nothing here; a machine
// overrides the ones it needs. Everything runs on whichever thread owns the frame and the list
// (the render thread in the audio road); nothing here locks.

#include "model/NoteList.h"
#include "model/TarvexFrame.h"

#include <cstdint>
#include <vector>

class MidiTransformer
{
public:
    static constexpr int maxNotes = NoteList::maxNotes;
    static constexpr int lowestMidiPitch = 0;
    static constexpr int highestMidiPitch = 127;

    virtual ~MidiTransformer() = default;

    /** A note starts (velocity 1..127) or ends (velocity 0). */
    virtual void noteOn (int channel, int pitch, uint8_t velocity) {}

    /** The note's current level, truncated toward zero. */
    virtual void notePressure (int channel, int pitch, int pressure) {}

    /** The note's newest fractional pitch minus its key, in semitones. */
    virtual void pitchBend (int channel, int pitch, double deviation) {}

    /** A message of the frame's own MIDI buffer, time-stamped with its sample position. */
    virtual void midiMessage (const juce::MidiMessage& message) {}

    /** Delivers a frame to the handlers, in this order: a note end for every key of `endedNotes`;
        then for each note in list order a note start when its age is 1, followed (for every
        note) by its pressure and its bend; then every event of the frame's MIDI buffer.
        Keys and notes whose pitch is not a MIDI pitch (0..127) produce no events. Does not
        allocate, except that juce::MidiMessage copies a message longer than eight bytes (a long
        system-exclusive message) to the heap. */
    void processFrame (const TarvexFrame& frame, const std::vector<NoteKey>& endedNotes);

    /** NoteList::findEndedNotes. */
    static void findEndedNotes (const std::vector<NoteKey>& previousKeys, const TarvexFrame& frame,
                                std::vector<NoteKey>& ended)
    {
        NoteList::findEndedNotes (previousKeys, frame, ended);
    }

    /** True for pitches a MIDI message can carry. */
    static bool isMidiPitch (int pitch) noexcept { return pitch >= lowestMidiPitch && pitch <= highestMidiPitch; }

    /** The pressure a level gives: truncated toward zero, saturated to the int range, 0 for NaN. */
    static int pressureForLevel (float level) noexcept;

    /** NoteList::addNoteWithStealing. */
    static bool addNoteWithStealing (std::vector<TrackedNote>& notes, int channel, int pitch, bool replace, float level)
    {
        return NoteList::addNoteWithStealing (notes, channel, pitch, replace, level);
    }

    /** NoteList::containsNote. */
    template <typename Iterator>
    static bool containsNote (Iterator first, Iterator last, int channel, int pitch)
    {
        return NoteList::containsNote (first, last, channel, pitch);
    }
};
