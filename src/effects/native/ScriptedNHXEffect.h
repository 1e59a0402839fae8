#pragma once

// The host of a voice ("NHX") module: every note the recognition reports gets a voice
// (ScriptedVoiceRenderer) that takes the note's first eight harmonics out of the instrument's
// signal, lets the module reshape them ("ProcessVoice") and adds the result back; what the voices
// leave goes through the module's "ProcessTransient" with its level. The effect keeps its own
// copy of the notes, so that a voice rings out over the release time after the recognition
// dropped its note, and a note that starts again while it still rings keeps its voice.
//
// The module sets the voice attack and release times (ms) and the band quality through the
// pointers "Prepare" receives (host values A, B and C: 7, 100 and 10.0 until it does); the
// effect reads them once per block and keeps them within sane ranges (a release of 0 or less
// ends a voice at once; a quality that is not a positive number is taken as 10).
//
// Real time: the effect owns one voice per note it can hold (maxVoices, the note list's cap),
// made at construction and reused; its note list is reserved as well, so a block allocates and
// frees nothing, whatever the notes do. Blocks of any length are processed.
//
// Threads: as ScriptedEffect; process() runs on the render thread.

#include "effects/native/ScriptedEffect.h"
#include "effects/native/ScriptedVoiceRenderer.h"
#include "model/TarvexFrame.h"

#include <array>
#include <vector>

class ScriptedNHXEffect : public ScriptedEffect
{
public:
    /** The most notes with a voice (the note list's cap). */
    static constexpr int maxVoices = TarvexFrame::maxNotes;

    /** The host values before the module sets them. */
    static constexpr int initialAttackMs = 7;
    static constexpr int initialReleaseMs = 100;
    static constexpr double initialBandQ = 10.0;

    /** Voice times beyond this (ms) are taken as this. */
    static constexpr int maxVoiceTimeMs = 60000;

    /** Band qualities are kept within these. */
    static constexpr double minBandQ = 0.05;
    static constexpr double maxBandQ = 1000.0;

    /** The rate taken when prepare() is given none. */
    static constexpr double fallbackSampleRate = 44100.0;

    ScriptedNHXEffect (const juce::String& effectName, uint8_t instrumentMode, const juce::String& modulePath,
                       std::unique_ptr<NativeModule> module);
    ~ScriptedNHXEffect() override;

    /** Stores the rate, sets the transient level's times (10 ms rise, 1 s fall) and calls
        "Prepare" (mode, rate, 8, &attack, &release, &quality). */
    void prepare (int sampleRate, int blockSize) override;

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** The notes that have a voice now (render thread, or between blocks). */
    int getNumVoices() const noexcept { return (int) voiceNotes.size(); }
    const std::vector<TrackedNote>& getVoiceNotes() const noexcept { return voiceNotes; }

    /** The settings the voices used in the last block. */
    const VoiceSettings& getVoiceSettings() const noexcept { return voiceSettings; }

private:
    void readHostValues() noexcept;
    void releaseDroppedNotes (const TarvexFrame& frame) noexcept;
    void addNewNotes (const TarvexFrame& frame) noexcept;
    void updateNotes (const TarvexFrame& frame) noexcept;
    void removeFinishedNotes() noexcept;
    void giveVoices() noexcept;

    /** A pooled voice no note holds, started for the pitch; null when all are taken. */
    ScriptedVoiceRenderer* takeVoice (int pitch) noexcept;

    void renderSamples (juce::AudioBuffer<float>& buffer) noexcept;

    VoiceSettings voiceSettings;
    std::array<ScriptedVoiceRenderer::Ptr, maxVoices> voicePool;
    std::vector<TrackedNote> voiceNotes; // capacity maxVoices, reserved at construction
    float frameDuration = 0.0f;

    double transientAttack = 0.9896117714845641;
    double transientRelease = 0.9998955798243659;
    double transientEnvelope = 0.0;

    JUCE_DECLARE_NON_COPYABLE (ScriptedNHXEffect)
};
