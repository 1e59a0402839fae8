#pragma once

// The state of one frame: the tracked notes, the recognition's analysis values, the non-note MIDI
// events that travel with the frame and the settings the MIDI output stage needs. A value type
// refilled every block by assignment; copies reuse their storage, so steady-state copies and
// conversions do not allocate. Not thread-safe: a frame belongs to one thread at a time.
//
// A frame's MIDI has a ceiling, maxMidiBytes, that every frame of the rack keeps (the live frame,
// each MIDI machine's output, the frame the player sends on): a message past it is dropped and
// counted (midiDropped), so that what the rack sends in a block is as much as a host carries. An
// LV2 host's MIDI output port holds 8 KB beyond the plug-in's parameter messages, and takes 24
// bytes for a message of up to 8 bytes (16 bytes of time and size, the bytes rounded up to 8):
// the ceiling (128 control changes), with every message a frame's notes make (toMidi, at most
// maxNoteMessages), fills about three quarters of it, whatever the messages' sizes.

#include "model/TrackedNote.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <limits>
#include <vector>

class TarvexFrame
{
public:
    using VoiceRenderer = TarvexFrameVoiceRenderer;

    static constexpr int maxNotes = 32; // the note-list cap of the stealing add

    /** The bytes a message takes of a frame's MIDI beside its own (juce::MidiBuffer's layout: its
        sample position and its size, then its bytes), and those a message of three bytes takes. */
    static constexpr int midiEventHeaderBytes = 6;
    static constexpr int threeByteMessageBytes = midiEventHeaderBytes + 3;
    static int storedMidiBytes (int numBytes) noexcept { return midiEventHeaderBytes + numBytes; }

    /** The ceiling of a frame's MIDI: 128 control changes (or other messages of three bytes). */
    static constexpr int maxMidiMessages = 128;
    static constexpr int maxMidiBytes = maxMidiMessages * threeByteMessageBytes;

    /** The most messages toMidi() makes of a frame's notes: an end for each note of the previous
        frame, a centred bend, a start and pressure for each note, and one bend. */
    static constexpr int maxNoteMessages = 4 * maxNotes + 1;

    /** The most bytes of MIDI toMidi() writes: the frame's MIDI and its notes' messages. */
    static constexpr int reservedMidiBytes = maxMidiBytes + maxNoteMessages * threeByteMessageBytes;

    /** What the rack's log says after the number of messages dropped at the ceiling. */
    static juce::String midiCeilingNotice();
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
        order they were added, so it goes at the end at once (MidiAppend). False, counting it in
        midiDropped, when it does not fit under maxMidiBytes. Never allocates. */
    bool addMidi (const juce::MidiMessage& message);
    bool addMidi (const void* bytes, int numBytes);

    /** Empties the frame's MIDI for a new block at the MIDI's source (the player's live frame),
        where nothing was dropped yet. */
    void clearMidi() noexcept
    {
        midi.clear();
        midiDropped = 0;
    }

    /** The bytes of the first whole messages of the frame's MIDI that fit in `bytes`, and how
        many messages lie past them. */
    static int fittingMidiBytes (const juce::MidiBuffer& midi, int bytes, int& messagesPast) noexcept;

    /** Index of the first note matching the key, or -1. */
    static int findNote (const std::vector<TrackedNote>& notes, int channel, int pitch) noexcept;

    /** Turns the frame's notes into MIDI by comparing them with the keys this consumer sent for
        the previous frame. Replaces `out`'s content: the frame's own MIDI events first (all of
        them, or the first midiBytes bytes of it, whole messages that fittingMidiBytes() gave),
        then note-offs, centre bends, note-ons, key pressure and pitch bends, all at sample 0. */
    static void toMidi (const TarvexFrame& frame, const std::vector<NoteKey>& previousKeys, juce::MidiBuffer& out,
                        int midiBytes = std::numeric_limits<int>::max());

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

    /** Messages dropped at the ceiling of the MIDI on the way to this frame and not said yet: the
        source's, and each stage's since (copies take it along, a stage adds its own). */
    int midiDropped = 0;

    /** Scratch list of the keys that ended, written by toMidi in legato order. */
    mutable std::vector<NoteKey> endedNotes;
};
