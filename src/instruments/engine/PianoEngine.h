#pragma once

// The piano's engine: up to 32 voices play the looped 16-bit recordings of the shared sample
// table (PianoSamples), one per key range, each through its own "muffling" low-pass whose cutoff
// follows velocity; the stereo sum passes a short delay that widens the image. Hardness (and,
// with velocity, harder playing) shifts which recording serves a key; notes from 94 up have no
// dampers. A running sum that leaves -2..2 is replaced by 0 for that sample (the engine's own
// guard, kept as it is). Eight factory programs of twelve parameters.
//
// Threads: as SynthEngine. Voices and the delay line belong to the render thread; the constructor
// takes the shared table (decoding it on first use), so it runs on the message thread.

#include "instruments/engine/PianoSamples.h"
#include "instruments/engine/SynthEngine.h"

#include <array>
#include <cstdint>

class PianoEngine : public SynthEngine
{
public:
    static constexpr int numPrograms = 8;
    static constexpr int numParameters = 12;
    static constexpr int maxVoices = 32;
    static constexpr int delayCapacity = 256; // the widening delay's entries
    static constexpr int shortDelayMask = 127;
    static constexpr int longDelayMask = 255;
    static constexpr double longDelayAboveRate = 64000.0;
    static constexpr int firstUndampedNote = 94; // note-offs from here on leave the note ringing

    enum Parameter
    {
        envelopeDecay = 0,
        envelopeRelease,
        hardnessOffset,
        velocityToHardness,
        mufflingFilter,
        velocityToMuffling,
        velocitySensitivity,
        stereoWidth,
        polyphony,
        fineTuning,
        randomDetuning,
        stretchTuning
    };

    /** One voice: a 16.16 phase through its key group, its envelope, its muffling low-pass and its
        two output gains. */
    struct Voice
    {
        int32_t delta = 0; // phase step, 16.16 fixed point in table samples
        int32_t frac = 0;  // fractional phase, 0..65535
        int32_t pos = 0;   // integer read position in the table
        int32_t end = 0;   // last position before the loop jump
        int32_t loop = 0;  // loop length
        float env = 0.0f;  // amplitude
        float dec = 0.99f; // per-sample envelope multiplier
        float f0 = 0.0f;   // muffling filter state
        float f1 = 0.0f;
        float ff = 0.0f;   // muffling coefficient
        float outl = 0.0f; // gain into output 0
        float outr = 0.0f; // gain into output 1
        int32_t note = 0;  // MIDI note, for note-off matching
    };

    PianoEngine();

    juce::String getParameterName (int index) const override;
    juce::String getParameterDisplay (int index, float value) const override;
    juce::String getParameterLabel (int index) const override;
    std::vector<int> getParameterLayout (int rows) const override;

    void prepare (double sampleRate) override;
    void update (const float* parameters) noexcept override;
    void process (float* left, float* right, int numSamples, const juce::MidiBuffer& midi) noexcept override;

    /** Silent while no voice sounds and the widening delay has held only zeros for its whole
        length: then only its position moves on. */
    bool passSilence (int numSamples) noexcept override;

    //==============================================================================
    // Render-thread state, readable by tests between blocks.
    int getActiveVoices() const noexcept { return activeVoices; }
    const Voice& getVoice (int index) const noexcept { return voices[(size_t) index]; }
    int getPolyphony() const noexcept { return poly; }
    int getDelayMask() const noexcept { return combMask; }
    float getMuffling() const noexcept { return muff; }
    float getSampleRate() const noexcept { return sampleRate; }

    /** The key group a note-on of this note and velocity plays (hardness as last updated). */
    int findGroup (int note, int velocity) const noexcept;

private:
    void noteOn (int note, int velocity) noexcept;
    void noteOff (int note) noexcept;
    void controller (int number, int value) noexcept;
    void freeSilentVoices() noexcept;

    const int16_t* waves;

    float sampleRate = 44100.0f;
    float inverseRate = 1.0f / 44100.0f;
    std::array<Voice, maxVoices> voices {};
    int activeVoices = 0;
    int poly = 8;

    std::array<float, delayCapacity> comb {}; // the widening delay line
    int combPos = 0;
    int combMask = shortDelayMask;
    int quietSamples = shortDelayMask + 1; // zeros written into the comb since its last sound, up to its length

    // Working values derived by update().
    float combDepth = 0.0f;     // level of the delayed sum
    float width = 0.0f;         // stereo spread per semitone
    float trim = 1.5f;          // level compensation for the widening
    int size = 0;               // hardness offset in semitones
    float fine = 0.0f;          // fine tuning, semitones
    float random = 0.0f;        // random detuning depth
    float stretch = 0.0f;       // stretch tuning per squared semitone
    float muffVel = 0.0f;       // velocity depth of the muffling
    float sizeVel = 0.0f;       // velocity depth of the hardness
    float velSens = 1.0f;       // velocity exponent
    float decayValue = 0.5f;    // the program's "Envelope Decay", read at note-on
    float releaseValue = 0.5f;  // its "Envelope Release", read at note-off
    float mufflingValue = 0.5f; // its "Muffling Filter", read at note-on

    float muff = 160.0f; // muffling amount (controllers 1 and 67; new notes only)
    float volume = 0.2f; // output level (controller 7; new notes only)
};
