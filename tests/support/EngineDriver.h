#pragma once

// Plays a synthesis engine directly, as EngineSynth does but without the frame of notes: programs
// and parameters go through its program table and are derived at once, MIDI goes straight into
// its block call, and the sound of every block is kept for measuring.

#include "instruments/engine/SynthEngine.h"
#include "support/Fundamental.h"

#include <array>
#include <cmath>
#include <vector>

namespace fixtures
{
template <typename Engine>
struct EngineDriver
{
    explicit EngineDriver (double sampleRate = 44100.0)
        : rate (sampleRate)
    {
        engine.prepare (sampleRate);
        derive();
    }

    void program (int index)
    {
        engine.getPrograms().setCurrentProgram (index);
        derive();
    }

    void set (int parameter, float value)
    {
        engine.getPrograms().setParameter (parameter, value);
        derive();
    }

    void derive()
    {
        std::array<float, Engine::numParameters> values {};
        engine.getPrograms().pullChanges (values.data(), true);
        engine.update (values.data());
    }

    /** One block of `samples` with this MIDI at its start; the sound is kept. */
    void play (const juce::MidiBuffer& midi, int samples = 64)
    {
        std::vector<float> left ((size_t) samples), right ((size_t) samples);
        engine.process (left.data(), right.data(), samples, midi);
        sound.insert (sound.end(), left.begin(), left.end());
    }

    /** About `seconds` of blocks of 512 without MIDI. */
    void run (double seconds)
    {
        const juce::MidiBuffer none;
        for (int done = 0; done < (int) (seconds * rate); done += 512)
            play (none, 512);
    }

    /** The fundamental near the expected pitch in the last `seconds` of sound, in cents from it. */
    double centsFrom (double expectedPitch, double seconds) const
    {
        const auto count = (int) (seconds * rate);
        const auto expected = midiToHz (expectedPitch);
        const auto found = measureFundamental (sound.data() + sound.size() - (size_t) count, count, rate, expected);
        return found.hz > 0.0 ? centsBetween (found.hz, expected) : 1.0e9;
    }

    /** The RMS of the last `samples` samples. */
    double levelOfLast (int samples) const { return rms (sound.data() + sound.size() - (size_t) samples, samples); }

    const double rate;
    Engine engine;
    std::vector<float> sound;
};

/** A MIDI buffer of raw three-byte messages at sample 0, bytes as given. */
inline juce::MidiBuffer rawMidi (std::initializer_list<std::array<uint8_t, 3>> messages)
{
    juce::MidiBuffer midi;
    for (const auto& m : messages)
        midi.addEvent (m.data(), 3, 0);
    return midi;
}
} // namespace fixtures
