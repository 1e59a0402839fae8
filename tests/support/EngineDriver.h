#pragma once

// Plays a synthesis engine directly, as EngineSynth does but without the frame of notes: programs
// and parameters go through its program table and are derived at once, MIDI goes straight into
// its block call, and the sound of every block is kept for measuring. Also plays two engines side
// by side, one playing every block in full and the other passing the blocks it says are silent.

#include "instruments/engine/SynthEngine.h"
#include "support/Fundamental.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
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

/** The engine, playing every block in full: it never says a block is silent, not even where its
    own process() asks (the DX10, the JX10 and the Piano rest inside process()). */
template <typename Engine>
struct NeverRestingEngine : public Engine
{
    bool passSilence (int) noexcept override { return false; }
};

/** Two engines alike hear the same blocks of random lengths (multiples of lengthStep up to
    longestBlock samples, from `seed`) for `totalSamples`, block b with midiForBlock (b) at its start:
    `playing` (a NeverRestingEngine) plays every block in full, `resting` passes each block without
    events that it says is silent, and its caller writes zeros, as EngineSynth does. Every block
    must come out the same, sample for sample (to the bit but for the sign of a zero: the Piano's
    widening delay gives -0 on its second side where written silence has +0); a failure names the
    first block that differs and ends the run. Gives how many blocks `resting` passed. */
inline int blocksPassedAsSilence (SynthEngine& playing, SynthEngine& resting, int totalSamples, int seed,
                                  const std::function<juce::MidiBuffer (int block)>& midiForBlock, int lengthStep = 1,
                                  int longestBlock = 700)
{
    juce::Random random (seed);
    int passed = 0;

    for (int b = 0, samples = 0; samples < totalSamples; ++b)
    {
        const int length = lengthStep * (1 + random.nextInt (juce::jmax (1, longestBlock / lengthStep)));
        const auto midi = midiForBlock (b);

        std::vector<float> pl ((size_t) length), pr ((size_t) length), rl ((size_t) length, 0.5f),
            rr ((size_t) length, 0.5f);
        playing.process (pl.data(), pr.data(), length, midi);

        if (midi.isEmpty() && resting.passSilence (length))
        {
            std::fill (rl.begin(), rl.end(), 0.0f);
            std::fill (rr.begin(), rr.end(), 0.0f);
            ++passed;
        }
        else
        {
            resting.process (rl.data(), rr.data(), length, midi);
        }

        if (pl != rl || pr != rr)
        {
            ADD_FAILURE() << "block " << b << " differs";
            break;
        }

        samples += length;
    }

    return passed;
}
} // namespace fixtures
