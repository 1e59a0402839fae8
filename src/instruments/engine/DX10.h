#pragma once

// The FM synthesizer's engine: eight voices, each a sine modulator with a decay-and-sustain
// envelope phase-modulating a waveshaped carrier with an attack-decay-release envelope, and one
// LFO that adds vibrato to every voice. Pure arithmetic, no tables or samples; 22 factory
// programs of sixteen parameters. A program-change message in the MIDI switches programs on the
// render thread.
//
// Rendering follows the values update() derived from the program: pitch bend, the modulation
// wheel and the channel volume come from the MIDI; bend and volume act on notes started after
// them. Every value update() takes is clamped to 0..1 and a rate of 0 is refused, so the
// carrier's phase always stays within its cycle whatever a patch holds.
//
// Threads: as SynthEngine. Voices and the LFO belong to the render thread.

#include "instruments/engine/SynthEngine.h"

#include <array>
#include <cstdint>

class DX10 : public SynthEngine
{
public:
    static constexpr int numPrograms = 22;
    static constexpr int numParameters = 16;
    static constexpr int maxVoices = 8;
    static constexpr int pedalHeldNote = 128;      // the note of a voice the sustain pedal holds
    static constexpr float audibleLevel = 0.0003f; // a carrier envelope above this sounds
    static constexpr int lfoInterval = 100;        // samples between LFO steps, less one

    enum Parameter
    {
        attack = 0,
        decay,
        release,
        coarse,
        fine,
        modInit,
        modDecay,
        modSustain,
        modRelease,
        modVelocity,
        vibrato,
        octave,
        fineTune,
        waveform,
        modThru,
        lfoRate
    };

    /** One voice: the modulator's sine recursion and envelope, the carrier's phase and envelopes,
        the note it plays and its velocity level. */
    struct Voice
    {
        float env = 0.0f;  // carrier envelope
        float dmod = 0.0f; // modulator recursion coefficient, 2 cos of its step
        float mod0 = 0.0f; // modulator recursion states
        float mod1 = 0.0f;
        float menv = 0.0f;        // modulator envelope
        float mlev = 0.0f;        // its target
        float mdec = 0.0f;        // its coefficient
        float car = 0.0f;         // carrier phase, -1..1
        float dcar = 0.0f;        // carrier phase step
        float cenv = 0.0f;        // smoothed carrier envelope
        float catt = 0.0f;        // its attack coefficient
        float cdec = 0.99f;       // carrier envelope multiplier
        int32_t note = 0;         // MIDI note, or pedalHeldNote
        float levelTarget = 0.0f; // velocity / 127
        float level = 0.0f;       // smoothed toward levelTarget
    };

    DX10();

    juce::String getParameterName (int index) const override;
    juce::String getParameterDisplay (int index, float value) const override;
    juce::String getParameterLabel (int index) const override;
    std::vector<int> getParameterLayout (int rows) const override;

    void prepare (double sampleRate) override;
    void update (const float* parameters) noexcept override;
    void process (float* left, float* right, int numSamples, const juce::MidiBuffer& midi) noexcept override;

    /** Silent while no voice sounds: nothing else of the engine moves between notes. */
    bool passSilence (int numSamples) noexcept override;

    //==============================================================================
    // Render-thread state, readable by tests between blocks.
    int getActiveVoices() const noexcept { return activeVoices; }
    const Voice& getVoice (int index) const noexcept { return voices[(size_t) index]; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getBend() const noexcept { return bend; }
    float getVolume() const noexcept { return volume; }
    bool isSustained() const noexcept { return sustain != 0; }
    float getLfo() const noexcept { return lfo1; }

    //==============================================================================
    // The arithmetic that both update() and the display texts use.
    static float ratioCoarseOf (float value) noexcept;
    static float ratioFineOf (float value) noexcept;
    static int octaveOf (float value) noexcept; // -3 .. 3

private:
    void handleMessage (const uint8_t* data, int numBytes) noexcept;
    void noteOn (int note, int velocity) noexcept;
    void noteOff (int note) noexcept;
    void releaseVoice (Voice& voice) noexcept;
    void controller (int number, int value) noexcept;
    void programChange (int program) noexcept;
    void render (float* left, float* right, int numSamples) noexcept;
    void endBlock() noexcept;

    float sampleRate = 44100.0f;
    std::array<Voice, maxVoices> voices {};
    int sustain = 0;
    int activeVoices = 0;
    int lfoCountdown = 0;

    // Working values derived by update().
    float tune = 0.0f;    // phase step of MIDI note 0 at the program's octave
    float ratio = 0.0f;   // modulator frequency ratio, times pi/2
    float cAttack = 0.0f; // carrier envelope coefficients
    float cDecay = 0.0f;
    float cRelease = 0.0f;
    float mDepth = 0.0f;   // modulator initial level factor
    float mSustain = 0.0f; // its sustain level factor
    float mDecay = 0.0f;   // its envelope coefficients
    float mRelease = 0.0f;
    float lfoStep = 0.0f;
    float velSens = 0.0f; // modulation velocity sensitivity
    float vibratoDepth = 0.0f;
    float rich = 0.0f;          // carrier waveshaper coefficient
    float modMix = 0.0f;        // modulator level passed straight through
    float fineTuneValue = 0.5f; // the program's "FineTune", read at note-on
    float waveformValue = 0.0f; // its "Waveform", read at note-on

    // Running values from the MIDI.
    float lfo0 = 0.0f; // LFO, two-term sine recursion
    float lfo1 = 1.0f;
    float lfoOut = 0.0f;
    float modWheel = 0.0f;
    float bend = 1.0f;      // pitch-bend factor for new notes
    float volume = 0.0035f; // carrier level factor for new notes

    std::array<float, numParameters> programValues {}; // a program change's values
};
