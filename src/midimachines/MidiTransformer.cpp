/*
 * Translates a frame's notes and MIDI into handler calls, converting levels to integer pressures
 * on the way.
 */
#include "midimachines/MidiTransformer.h"

#include <limits>

int MidiTransformer::pressureForLevel (float level) noexcept
{
    // Beyond these bounds the float-to-int conversion is undefined.
    constexpr float intRangeLimit = 2147483648.0f; // 2^31

    // Only NaN differs from itself. It would fail both range tests below and reach the cast.
    if (level != level)
        return 0;
    if (level >= intRangeLimit)
        return std::numeric_limits<int>::max();
    if (level <= -intRangeLimit)
        return std::numeric_limits<int>::min();
    return (int) level;
}

void MidiTransformer::processFrame (const TarvexFrame& frame, const std::vector<NoteKey>& endedNotes)
{
    // Ends go first, so a key that restarts in this frame gets its end before its new start.
    for (const auto& key : endedNotes)
        if (isMidiPitch (key.pitch))
            noteOn (key.channel, key.pitch, 0);

    for (const auto& note : frame.notes)
    {
        if (! isMidiPitch (note.pitch))
            continue;

        // Velocity is sent once, at age 1; older notes send only pressure and bend.
        if (note.frames == 1)
            noteOn (note.channel, note.pitch, (uint8_t) note.velocity());

        notePressure (note.channel, note.pitch, pressureForLevel (note.levelHistory.latest()));
        pitchBend (note.channel, note.pitch, (double) note.currentPitch() - (double) note.pitch);
    }

    for (const auto metadata : frame.midi)
        midiMessage (metadata.getMessage());
}
