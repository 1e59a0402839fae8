#pragma once

// One sounding note as the recognition, the player, the MIDI machines and the instruments see it:
// its key, its age in frames, timbre figures, three 20-frame histories and the voice renderer a
// synthesizer may attach. A plain value type: copied between stages, never shared. Not
// thread-safe; a note belongs to the frame (and so the thread) that holds it.

#include "model/VoiceRenderer.h"

#include <array>
#include <cstdint>

/** Names a note across frames. Channel 0 in a search key matches a note on any channel. */
struct NoteKey
{
    int32_t channel = 0;
    int32_t pitch = 0;

    bool operator== (const NoteKey& other) const noexcept { return channel == other.channel && pitch == other.pitch; }
    bool operator!= (const NoteKey& other) const noexcept { return ! (*this == other); }
};

/** A fixed ring of the last 20 per-frame values of one quantity. `index` names the newest entry. */
struct NoteHistory
{
    static constexpr int length = 20;

    std::array<float, length> values {};
    int32_t index = 0;

    void push (float value) noexcept
    {
        index = (index + 1) % length;
        values[(size_t) index] = value;
    }

    float latest() const noexcept { return values[(size_t) index]; }

    /** The value `framesBack` frames before the newest one (0 = newest). */
    float back (int framesBack) const noexcept
    {
        return values[(size_t) (((index - framesBack) % length + length) % length)];
    }

    /** Mean of the newest `count` entries; `count` is kept within 1..20. */
    float meanOfNewest (int count) const noexcept;
};

class TrackedNote
{
public:
    struct Harmonic
    {
        double frequency = 0.0; // Hz
        float amplitude = 0.0f; // linear
    };

    static constexpr int numHarmonics = 11;
    static constexpr int primedHistoryEntries = 16;

    /** Fractional MIDI pitch to frequency in Hz and back (6.875 Hz is pitch -3). */
    static double pitchToFrequency (double pitch) noexcept;
    static double frequencyToPitch (double frequencyHz) noexcept;

    /** A new note as the note-list add operation makes it: age 1, the three histories primed
        with 16 entries (pitch, level and 0), mean pitch = pitch, no renderer. */
    static TrackedNote create (int channel, int pitch, float level);

    /** Pushes pitch and level into the histories and ages the note by one frame. When a positive
        frame duration (ms) is given, the mean pitch follows the first 50 ms of the note and
        `bent` is raised once a note of pitch 46 or above moves more than 0.33 semitone from it
        over the newest 20 ms. */
    void updateLevel (float pitchValue, float levelValue, float frameDurationMs = 0.0f);

    /** The newest fractional pitch. */
    float currentPitch() const noexcept { return pitchHistory.latest(); }

    /** The newest level rounded and clamped to 1..127: the note's velocity and key pressure. */
    int velocity() const noexcept;

    /** Newest fractional pitch minus the integer key, in semitones. */
    float bend() const noexcept { return pitchHistory.latest() - (float) pitch; }

    NoteKey key() const noexcept { return { channel, pitch }; }

    /** True when this note answers to the key (channel 0 in the key matches any channel). */
    bool matches (int keyChannel, int keyPitch) const noexcept
    {
        return pitch == keyPitch && (keyChannel == 0 || channel == keyChannel);
    }

    int32_t frames = 0;
    uint8_t bent = 0;
    float meanPitch = 0.0f;
    int32_t channel = 0;
    int32_t pitch = 0;
    int32_t stringIndex = 0;
    float brightness = 0.0f;
    float loudness = 0.0f; // 0..1: from the tracking's latest level, level / (level + 127)
    NoteHistory pitchHistory;
    NoteHistory levelHistory;
    NoteHistory scoreHistory;
    std::array<Harmonic, numHarmonics> harmonics {};
    juce::ReferenceCountedObjectPtr<TarvexFrameVoiceRenderer> voiceRenderer;
};

/** Velocity rule shared by every note-to-MIDI path: floor(level + 0.5) clamped to 1..127. */
int levelToVelocity (float level) noexcept;
