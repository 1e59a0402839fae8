#pragma once

// The electric piano's engine: 32 voices play the looped 16-bit recordings of the shared sample
// table (EPianoSamples), chosen by key range and velocity layer, each with a soft overdrive; the
// stereo sum passes a treble shelf and a sine LFO that pans it (auto-pan) or modulates its level
// (tremolo). Five factory programs of twelve parameters.
//
// Threads: as SynthEngine. Voices, LFO and filter states belong to the render thread; the
// constructor takes the shared table (decoding it on first use), so it runs on the message thread.

#include "instruments/engine/EPianoSamples.h"
#include "instruments/engine/SynthEngine.h"

#include <array>
#include <cstdint>

class mdaEPiano : public SynthEngine
{
public:
    static constexpr int numPrograms = 5;
    static constexpr int numParameters = 12;
    static constexpr int maxVoices = 32;

    enum Parameter
    {
        envelopeDecay = 0,
        envelopeRelease,
        hardness,
        trebleBoost,
        modulation,
        lfoRate,
        velocitySense,
        stereoWidth,
        polyphony,
        fineTuning,
        randomDetuning,
        overdrive
    };

    /** One voice: a 16.16 phase through its key group, its envelope and its two output gains. */
    struct Voice
    {
        int32_t delta = 0; // phase step, 16.16 fixed point in table samples
        int32_t frac = 0;  // fractional phase, 0..65535
        int32_t pos = 0;   // integer read position in the table
        int32_t end = 0;   // last position before the loop jump
        int32_t loop = 0;  // loop length
        float env = 0.0f;  // amplitude
        float dec = 0.99f; // per-sample envelope multiplier
        float outl = 0.0f; // gain into output 0
        float outr = 0.0f; // gain into output 1
        int32_t note = 0;  // MIDI note, for note-off matching
    };

    mdaEPiano();

    juce::String getParameterName (int index) const override;
    juce::String getParameterDisplay (int index, float value) const override;
    juce::String getParameterLabel (int index) const override;
    std::vector<int> getParameterLayout (int rows) const override;

    void prepare (double sampleRate) override;
    void update (const float* parameters) noexcept override;
    void process (float* left, float* right, int numSamples, const juce::MidiBuffer& midi) noexcept override;

    /** Silent while no voice sounds, the treble filter's states are zero and the modulation
        depths no longer move: then only the LFO turns. */
    bool passSilence (int numSamples) noexcept override;

    //==============================================================================
    // Render-thread state, readable by tests between blocks.
    int getActiveVoices() const noexcept { return activeVoices; }
    const Voice& getVoice (int index) const noexcept { return voices[(size_t) index]; }
    int getPolyphony() const noexcept { return poly; }
    int getHardnessOffset() const noexcept { return size; }
    float getVolume() const noexcept { return volume; }
    float getSampleRate() const noexcept { return sampleRate; }

    /** The key group a note-on of this note and velocity plays (hardness as last updated). */
    int findGroup (int note, int velocity) const noexcept;

private:
    void noteOn (int note, int velocity) noexcept;
    void noteOff (int note) noexcept;
    void controller (int number, int value) noexcept;
    void freeSilentVoices() noexcept;
    void settleDepths() noexcept;
    bool depthIsStill (float now, float target) const noexcept;

    const int16_t* waves;

    float sampleRate = 44100.0f;
    float inverseRate = 1.0f / 44100.0f;
    std::array<Voice, maxVoices> voices {};
    int activeVoices = 0;
    int poly = 16;

    // Working values derived by update().
    float width = 0.0f; // stereo width per semitone
    int size = 0;       // hardness offset in semitones
    float lfo0 = 0.0f;  // sine LFO, two-term recursion
    float lfo1 = 1.0f;
    float dlfo = 0.0f; // LFO step
    float lmod = 0.0f; // LFO depth on output 0
    float rmod = 0.0f; // LFO depth on output 1
    // The depths the samples use: they follow lmod and rmod sample by sample (depthGlide a sample),
    // so a modulation wheel moved between blocks glides instead of stepping at the block's edge.
    float lmodNow = 0.0f;
    float rmodNow = 0.0f;
    float depthGlide = 0.0f;
    float treb = 0.0f; // treble boost amount
    float tfrq = 0.0f; // one-pole low-pass coefficient under the boost
    float tl = 0.0f;   // that low-pass's states
    float tr = 0.0f;
    float fine = 0.0f;            // fine tuning, semitones
    float random = 0.0f;          // random detuning depth
    float drive = 0.0f;           // overdrive amount
    float velsens = 1.0f;         // velocity exponent
    float volume = 0.2f;          // output level (controller 7; new notes only)
    float modwheel = 0.0f;        // last modulation-wheel value
    float decayValue = 0.5f;      // the program's "Envelope Decay", read at note-on
    float releaseValue = 0.5f;    // its "Envelope Release", read at note-off
    float modulationValue = 0.5f; // its "Modulation", read by the modulation wheel
};
