#pragma once

// The state of one frame: the tracked notes, the recognition's analysis values, the non-note MIDI
// events that travel with the frame and the settings the MIDI output stage needs. A value type
// refilled every block by assignment; copies reuse their storage, so steady-state copies and
// conversions do not allocate. Not thread-safe: a frame belongs to one thread at a time.

#include "model/TrackedNote.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

class TarvexFrame
{
public:
    using VoiceRenderer = TarvexFrameVoiceRenderer;

    static constexpr int maxNotes = 32; // the note-list cap of the stealing add
    static constexpr int reservedMidiBytes = 2048;
    static constexpr int numSaliencePitches = 64;
    static constexpr int lowestSetPitch = 28; // bit 0 of a pitch set

    /** The recognition's per-frame values, written whole when an analysis frame completes. */
    struct Analysis
    {
        uint64_t pitchSet = 0;                      // bit i = MIDI pitch 28 + i
        float inputLevel = 0.0f;                    // RMS of the analysed input
        double hopDuration = 0.0;                   // ms of input this analysis frame covers
        bool outputChanged = false;                 // the recognised set changed in this frame
        float pitchSalience[numSaliencePitches] {}; // salience of pitches 28..91
        float spectralChange = 0.0f;
        float setScore = 0.0f; // score of the recognised set
    };

    TarvexFrame();
    TarvexFrame (const TarvexFrame& other);
    TarvexFrame& operator= (const TarvexFrame& other);
    ~TarvexFrame() = default;

    /** Copies everything from another frame, reusing this frame's storage. */
    void copyFrom (const TarvexFrame& other);

    /** Clears `keys`, then appends the key of every note of the frame in list order. */
    static void collectNoteKeys (const TarvexFrame& frame, std::vector<NoteKey>& keys);

    /** Erases the first note matching the key (channel 0 = any channel), appending a copy of it
        to `removed` when given. False when no note matched. */
    static bool removeNote (std::vector<TrackedNote>& notes, int channel, int pitch,
                            std::vector<TrackedNote>* removed = nullptr);

    /** Appends a message to the frame's MIDI: a frame's messages all lie at sample 0, in the
        order they were added, so it goes at the end at once (MidiAppend). */
    void addMidi (const juce::MidiMessage& message);
    void addMidi (const void* bytes, int numBytes);

    /** Index of the first note matching the key, or -1. */
    static int findNote (const std::vector<TrackedNote>& notes, int channel, int pitch) noexcept;

    /** Turns the frame's notes into MIDI by comparing them with the keys this consumer sent for
        the previous frame. Replaces `out`'s content: the frame's own MIDI events first, then
        note-offs, centre bends, note-ons, key pressure and pitch bends, all at sample 0. */
    static void toMidi (const TarvexFrame& frame, const std::vector<NoteKey>& previousKeys, juce::MidiBuffer& out);

    std::vector<TrackedNote> notes;
    Analysis analysis;
    juce::MidiBuffer midi;
    bool legato = false;
    bool afterTouch = false;
    int32_t pitchBendRange = 0;
    uint8_t lowestPitch = 20;
    uint8_t highestPitch = 127;
    float frameDuration = 0.0f; // ms per frame of this frame's list
    float inputEnvelope = 0.0f;

    /** Scratch list of the keys that ended, written by toMidi in legato order. */
    mutable std::vector<NoteKey> endedNotes;
};
