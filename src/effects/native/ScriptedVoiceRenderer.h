#pragma once

// The voice of one note in a voice ("NHX") effect: eight resonant band-passes, tuned to the
// note's harmonics 1 to 8, take the note's bands out of the instrument's signal; the module's
// "ProcessVoice" reshapes them; the voice adds the result back, scaled by its level, and hands
// what it let through to the next voice. The level rises linearly over the attack time and, once
// the note is released, falls by a factor 10001 over the release time; the voice is finished when
// the level has reached 0.
//
// Harmonics at or above half the sample rate have no valid band-pass: they are skipped (their
// band and envelope read 0). A pitch that is not a number skips all eight.
//
// The renderers of an effect are made once, on the message thread, and reused note after note
// (start()); nothing here allocates, frees or locks.
//
// Threads: everything on the render thread, except construction.

#include "effects/native/NativeModule.h"
#include "model/VoiceRenderer.h"

#include <array>

/** What every voice of an effect reads, refreshed by the effect at the start of a block (render
    thread). */
struct VoiceSettings
{
    double sampleRate = 44100.0;
    int attackMs = 7;
    int releaseMs = 100;
    double bandQ = 10.0;
    NativeModule* module = nullptr;
};

class ScriptedVoiceRenderer : public TarvexFrameVoiceRenderer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptedVoiceRenderer>;

    /** The stages "ProcessVoice" receives. */
    enum Stage : signed char
    {
        firstSample = 1,
        sounding = 2,
        released = 3
    };

    /** The band quality is multiplied by this (10^0.3). */
    static constexpr double qualityFactor = 1.99526231497;

    /** A released level below this becomes 0 and ends the voice. */
    static constexpr double silentLevel = 1e-9;

    /** The band envelopes fall over this time (s). */
    static constexpr double envelopeReleaseSeconds = 0.3;

    /** The release factor that lowers the level by a factor 10001 over releaseMs. */
    static double releaseFactorFor (int releaseMs, double sampleRate) noexcept;

    explicit ScriptedVoiceRenderer (const VoiceSettings& settings);

    /** Begins a new note: clears every state and the level. */
    void start (int notePitch, double releaseFactor) noexcept;

    /** A restart of the note: the sample count, release and finished flag are reset; the level
        and the filters continue. */
    void restart() noexcept;

    /** Tunes the eight bands to the mean of the note's seven newest pitches. */
    void updateFromNote (const TrackedNote& note) override;

    /** One sample: the bands of the input, the module's reshaping, the level. */
    bool renderSamples (const TrackedNote& note, int stage, float& addOut, float& throughOut,
                        float inputSample) override;

    void setSamplePosition (double) override {}
    void reassignPitch (double) override {}

    /** Records the release (the first time only). */
    void release() override;
    bool isFinished() override { return finished; }

    double getLevel() const noexcept { return level; }
    bool isReleased() const noexcept { return releasedFlag; }

private:
    struct Band
    {
        double ic1 = 0.0, ic2 = 0.0;
        double g = 0.0, k = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
        double u1 = 0.0, u2 = 0.0, u3 = 0.0;
        bool active = false; // below half the sample rate
    };

    struct Follower
    {
        double attack = 0.0, release = 0.0, state = 0.0;
    };

    const VoiceSettings& settings;
    int sampleCount = 0;
    int releasePosition = 0;
    bool releasedFlag = false;
    bool finished = false;
    std::array<Band, nativeHarmonics> bands {};
    std::array<Follower, nativeHarmonics> followers {};
    double level = 0.0;
    double releaseFactor = 0.0;

    // "ProcessVoice" arguments.
    std::array<double, nativeHarmonics> bandValues {};
    std::array<double, nativeHarmonics> envelopes {};

    JUCE_DECLARE_NON_COPYABLE (ScriptedVoiceRenderer)
};
