#pragma once

// The JX10 synthesizer's engine: eight voices, each with two band-limited sawtooth oscillators
// (the second detunable and mixed against the first), white noise, a resonant two-pole low-pass
// with its own envelope and an amplitude envelope; one LFO drives vibrato, the second
// oscillator's pitch and the cutoff; a glide section gives polyphonic, monophonic, legato and
// portamento modes (VoiceMode). Oscillators run every sample; envelopes of the filter, the glide
// and the LFO every controlInterval + 1 samples. 45 factory programs of 24 parameters
// (JX10Programs).
//
// A block's note events are applied, in order, after its controllers and before its first
// sample. In the monophonic modes voice 0 sounds and the note fields of voices 1 to 7 keep the
// notes still held, newest first, to return to. Every value update() takes is clamped to 0..1
// and a rate of 0 is refused, so a note's period is always found in a few doublings.
//
// Threads: as SynthEngine. Voices, the LFO, the noise and the event list belong to the render
// thread.

#include "instruments/engine/JX10Programs.h"
#include "instruments/engine/SynthEngine.h"

#include <array>
#include <cstdint>

class JX10Engine : public SynthEngine
{
public:
    static constexpr int numPrograms = JX10Programs::numPrograms;
    static constexpr int numParameters = 24;
    static constexpr int maxVoices = 8;
    static constexpr int maxEvents = 40;          // note events kept before they are played
    static constexpr int controlInterval = 32;    // samples between control steps, less one
    static constexpr float audibleLevel = 0.001f; // an amplitude envelope above this sounds
    static constexpr int pedalHeldNote = -1;      // the note of a voice the sustain pedal holds
    static constexpr int freeNote = 0;            // the note of a free voice (or stack entry)
    static constexpr float minPeriod = 3.0f;      // samples; shorter periods go up an octave

    enum Parameter
    {
        oscMix = 0,
        oscTune,
        oscFine,
        glideMode,
        glideRate,
        glideBend,
        vcfFreq,
        vcfReso,
        vcfEnv,
        vcfLfo,
        vcfVel,
        vcfAtt,
        vcfDec,
        vcfSus,
        vcfRel,
        envAtt,
        envDec,
        envSus,
        envRel,
        lfoRate,
        vibratoAmount,
        noise,
        octave,
        tuning
    };

    /** The voice modes, the integer part of 7.9 times the "Glide" value. */
    enum VoiceModeBits
    {
        glideAlways = 1, // with legatoGlide: every note glides from the last one
        legatoGlide = 2, // notes may glide from the last note's pitch
        monophonic = 4   // one voice; voices 1 to 7 keep the held notes
    };

    /** One voice: two oscillators (a recursive sine divided by its phase, one pulse a period),
        their integrated sawtooth, the filter and the two envelopes. */
    struct Voice
    {
        float period = 0.0f; // oscillator 1's current period in samples
        float p = 0.0f;      // oscillator 1
        float pmax = 0.0f;
        float dp = 1.0f;
        float sin0 = 0.0f;
        float sin1 = 0.0f;
        float sinx = 0.0f;
        float dc = 0.0f;
        float detune = 0.0f; // oscillator 2's period factor, copied at note-on
        float p2 = 0.0f;     // oscillator 2
        float pmax2 = 0.0f;
        float dp2 = 0.0f;
        float sin02 = 0.0f;
        float sin12 = 0.0f;
        float sinx2 = 0.0f;
        float dc2 = 0.0f;
        float fc = 0.0f; // note- and velocity-dependent cutoff factor
        float ff = 0.0f; // filter coefficient
        float f0 = 0.0f; // filter state
        float f1 = 0.0f;
        float f2 = 0.0f;
        float saw = 0.0f;
        float env = 0.0f; // amplitude envelope: level, coefficient, target
        float envd = 0.99f;
        float envl = 0.0f;
        float fenv = 0.0f; // filter envelope
        float fenvd = 0.0f;
        float fenvl = 0.0f;
        float lev = 0.0f;    // oscillator 1's amplitude
        float lev2 = 0.0f;   // oscillator 2's
        float target = 0.0f; // the note's period
        int32_t note = freeNote;
        float levelTarget = 0.0f; // velocity / 127
        float level = 0.0f;       // smoothed toward levelTarget
    };

    JX10Engine();

    juce::String getParameterName (int index) const override;
    juce::String getParameterDisplay (int index, float value) const override;
    juce::String getParameterLabel (int index) const override;
    std::vector<int> getParameterLayout (int rows) const override;

    void prepare (double sampleRate) override;
    void update (const float* parameters) noexcept override;
    void process (float* left, float* right, int numSamples, const juce::MidiBuffer& midi) noexcept override;

    /** Silent while no voice sounds: the LFO and the glide move only while one does. */
    bool passSilence (int numSamples) noexcept override;

    //==============================================================================
    // Render-thread state, readable by tests between blocks.
    int getActiveVoices() const noexcept { return activeVoices; }
    const Voice& getVoice (int index) const noexcept { return voices[(size_t) index]; }
    float getSampleRate() const noexcept { return sampleRate; }
    int getMode() const noexcept { return mode; }
    float getPitchBend() const noexcept { return pbend; }
    bool isSustained() const noexcept { return sustain != 0; }

    //==============================================================================
    // The arithmetic that both update() and the display texts use.
    static int modeOf (float value) noexcept;
    static float semitonesOf (float value) noexcept;
    static float centsOf (float value) noexcept;
    static float glideBendOf (float value) noexcept;
    static float lfoHzOf (float value) noexcept;
    static int octaveOf (float value) noexcept; // -2 .. 2

private:
    struct NoteEvent
    {
        int note;
        int velocity; // 0 for a note-off
    };

    void handleMessage (const uint8_t* data, int numBytes) noexcept;
    void addEvent (int note, int velocity) noexcept;
    void playEvents() noexcept;
    void controller (int number, int value) noexcept;
    void programChange (int program) noexcept;
    void noteOn (int note, int velocity) noexcept;
    void noteOff (int note) noexcept;
    void releaseVoice (Voice& voice) noexcept;
    float periodOf (int note, int voiceIndex) const noexcept;
    void controlValues() noexcept;
    void render (float* left, float* right, int numSamples) noexcept;
    void endBlock() noexcept;

    float sampleRate = 44100.0f;
    std::array<Voice, maxVoices> voices {};
    std::array<NoteEvent, maxEvents> events {};
    int numEvents = 0;
    bool notesThisBlock = false;
    int sustain = 0;
    int activeVoices = 0;

    // Working values derived by update().
    float tune = 0.0f;   // period of MIDI note 0 in samples
    float detune = 1.0f; // oscillator 2's period factor
    float filtf = 0.0f, filtq = 0.0f, filtlfo = 0.0f, filtenv = 0.0f, filtvel = 0.0f;
    float oscmix = 0.0f, noisemix = 0.0f;
    float att = 0.0f, dec = 0.0f, sus = 0.0f, rel = 0.0f;     // amplitude envelope
    float fatt = 0.0f, fdec = 0.0f, fsus = 0.0f, frel = 0.0f; // filter envelope
    float lfoHz = 0.0f, dlfo = 0.0f;
    float vol = 0.0f;
    float vibrato = 0.0f, pwmdep = 0.0f;
    bool lockOscillators = false; // oscillator 2 starts in phase with oscillator 1
    float glide = 1.0f, glidedisp = 0.0f;
    int veloff = 0;
    int mode = 0;

    // Running values.
    float fz = 0.0f; // smoothed cutoff exponent
    float lfo = 0.0f;
    float modwhl = 0.0f, press = 0.0f, filtwhl = 0.0f;
    float ipbend = 1.0f, pbend = 1.0f;
    float rezwhl = 1.0f;
    float volume = 0.0005f;
    int controlCountdown = 0;
    int lastNote = 0;
    uint32_t noiseState = 22222;

    // Control values, recomputed every control step.
    float vf = 0.0f, vib = 1.0f, pwm = 1.0f;

    std::array<float, numParameters> programValues {}; // a program change's values
};
