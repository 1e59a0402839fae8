// The recordings the plug-in ships: both tables decode from the compiled-in archive, every loop
// turns without a click or a jump in level, and every recording sounds at its root key, in its
// attack and in its loop, as the engines play it.

#include "instruments/engine/EPianoSynth.h"
#include "instruments/engine/PianoSynth.h"
#include "support/EngineInstrumentRig.h"
#include "support/Fundamental.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using fixtures::note;

namespace
{
constexpr double toleranceCents = 15.0;

struct Loop
{
    int first; // the loop's first sample
    int last;  // its last sample: the voice jumps from here back to `first`
};

/** A loop turns seamlessly when the step from its last sample back to its first is no larger
    than the largest step inside it, and its level at the end matches its level at the start. */
void expectSeamless (const int16_t* table, Loop loop, int period)
{
    int largestStep = 0;
    for (int i = loop.first; i < loop.last; ++i)
        largestStep = std::max (largestStep, std::abs (table[i + 1] - table[i]));

    EXPECT_LE (std::abs (table[loop.first] - table[loop.last]), largestStep);

    const auto levelOf = [&] (int from) {
        double sum = 0.0;
        for (int i = from; i < from + period; ++i)
            sum += (double) table[i] * table[i];
        return std::sqrt (sum / period);
    };

    const auto start = levelOf (loop.first), end = levelOf (loop.last + 1 - period);
    EXPECT_NEAR (20.0 * std::log10 (end / start), 0.0, 1.5) << "dB from the loop's start to its end";
}

int periodOf (int root, int rate)
{
    return (int) std::ceil (4.0 * rate / fixtures::midiToHz (root));
}

/** Plays the key through the instrument and measures its pitch in the attack and in the loop. */
void expectInTune (EngineSynth& synth, int key, float level, double attackSeconds, double loopSeconds)
{
    fixtures::EngineInstrumentRig rig (synth, 44100, 512);
    rig.hold ({ note (1, key, 1, level) }, loopSeconds + 0.25);

    const auto expected = fixtures::midiToHz (key);
    const auto window = std::max (0.1, 16.0 / expected);

    for (const double from : { attackSeconds, loopSeconds })
    {
        const auto sound = rig.stretch (from, window);
        const auto found = fixtures::measureFundamental (sound.data(), (int) sound.size(), 44100.0, expected);
        EXPECT_GT (found.hz, 0.0) << "at " << from << " s";
        EXPECT_NEAR (fixtures::centsBetween (found.hz, expected), 0.0, toleranceCents) << "at " << from << " s";
    }
}
} // namespace

TEST (SampleTables, BothTablesDecodeFromTheArchive)
{
    EXPECT_TRUE (EPianoSamples::hasRecordings());
    EXPECT_TRUE (PianoSamples::hasRecordings());

    // Sound where the recordings are: every group's first tenth of a second is audible.
    for (const auto& group : EPianoSamples::keyGroups)
    {
        int peak = 0;
        for (int i = group.pos; i < group.pos + EPianoSamples::recordingRate / 10; ++i)
            peak = std::max (peak, std::abs ((int) EPianoSamples::getTable()[i]));
        EXPECT_GT (peak, 1000) << group.pos;
    }
}

TEST (SampleTables, EveryElectricPianoLoopTurnsSeamlessly)
{
    const auto* table = EPianoSamples::getTable();

    for (int g = 0; g < EPianoSamples::numGroups; ++g)
    {
        SCOPED_TRACE (g);
        const auto& group = EPianoSamples::keyGroups[(size_t) g];
        const auto root = EPianoSamples::keyGroups[(size_t) (g - g % EPianoSamples::numLayers)].root;

        // A voice turns at end - 1 and interpolates towards `end`, which repeats the loop's start.
        EXPECT_EQ (table[group.end], table[group.end - group.loop]);
        expectSeamless (table, { group.end - group.loop, group.end - 1 },
                        periodOf (root, EPianoSamples::recordingRate));
    }
}

TEST (SampleTables, EveryPianoLoopTurnsSeamlessly)
{
    const auto* table = PianoSamples::getTable();

    for (const auto& group : PianoSamples::keyGroups)
    {
        SCOPED_TRACE (group.root);

        // A voice turns at `end` and interpolates towards the sample after it, the loop's continuation.
        EXPECT_EQ (table[group.end + 1], table[group.end + 1 - group.loop]);
        expectSeamless (table, { group.end + 1 - group.loop, group.end },
                        periodOf (group.root, PianoSamples::recordingRate));
    }
}

TEST (SampleTables, EveryElectricPianoRecordingSoundsAtItsRoot)
{
    const float layerLevels[EPianoSamples::numLayers] = { 40.0f, 64.0f, 100.0f };

    for (int range = 0; range < EPianoSamples::numRanges; ++range)
    {
        for (int layer = 0; layer < EPianoSamples::numLayers; ++layer)
        {
            const auto& group = EPianoSamples::keyGroups[(size_t) (range * EPianoSamples::numLayers + layer)];
            const auto root = EPianoSamples::keyGroups[(size_t) (range * EPianoSamples::numLayers)].root;
            SCOPED_TRACE (juce::String (root) + " layer " + juce::String (layer));

            EPianoSynth::Ptr owner (new EPianoSynth());
            auto& synth = *static_cast<EPianoSynth*> (owner.get());
            synth.setParameter (mdaEPiano::randomDetuning, 0.0);
            synth.setParameter (mdaEPiano::envelopeDecay, 1.0);

            const auto loopFrom = (group.end - group.pos) / (double) EPianoSamples::recordingRate;
            expectInTune (synth, root, layerLevels[layer], 0.03, loopFrom + 0.05);
        }
    }
}

namespace
{
/** The pitch of a note over its first eight harmonics: each harmonic's frequency divided by its
    number, averaged with the harmonics' magnitudes as weights. */
double pitchOverEightHarmonics (const std::vector<float>& sound, double rate, double expectedHz)
{
    double weighted = 0.0, weights = 0.0;
    for (int h = 1; h <= 8; ++h)
    {
        const auto found = fixtures::measureFundamental (sound.data(), (int) sound.size(), rate, h * expectedHz);
        weighted += found.magnitude * found.hz / h;
        weights += found.magnitude;
    }
    return weights > 0.0 ? weighted / weights : 0.0;
}

/** An electric piano without random detuning, its notes sounding long. */
EPianoSynth::Ptr steadyElectricPiano()
{
    EPianoSynth::Ptr piano (new EPianoSynth());
    piano->setParameter (mdaEPiano::randomDetuning, 0.0);
    piano->setParameter (mdaEPiano::envelopeDecay, 1.0);
    return piano;
}

double electricPianoCents (int key, float level)
{
    auto piano = steadyElectricPiano();
    fixtures::EngineInstrumentRig rig (*static_cast<EPianoSynth*> (piano.get()), 44100, 512);
    rig.hold ({ note (1, key, 1, level) }, 0.5);
    const auto expected = fixtures::midiToHz (key);
    return fixtures::centsBetween (pitchOverEightHarmonics (rig.stretch (0.1, 0.3), 44100.0, expected), expected);
}
} // namespace

TEST (SampleTables, EveryElectricPianoRecordingIsInTuneOverItsFirstEightHarmonics)
{
    constexpr double inTuneCents = 3.0;
    const float layerLevels[EPianoSamples::numLayers] = { 40.0f, 64.0f, 100.0f };

    for (int range = 0; range < EPianoSamples::numRanges; ++range)
    {
        for (int layer = 0; layer < EPianoSamples::numLayers; ++layer)
        {
            const auto root = EPianoSamples::keyGroups[(size_t) (range * EPianoSamples::numLayers)].root;
            const double cents = electricPianoCents (root, layerLevels[layer]);
            std::cout << "electric piano group " << range * EPianoSamples::numLayers + layer << " (key " << root
                      << ", layer " << layer << "): " << juce::String (cents, 2) << " cents\n";
            EXPECT_NEAR (cents, 0.0, inTuneCents) << "key " << root << ", layer " << layer;
        }
    }

    // The notes of a bass, as the recogniser plays them (at full velocity), each from its range's
    // recording.
    for (int key = 28; key <= 47; ++key)
        EXPECT_NEAR (electricPianoCents (key, 127.0f), 0.0, inTuneCents) << "key " << key;
}

TEST (SampleTables, EveryPianoRecordingSoundsAtItsRoot)
{
    for (const auto& group : PianoSamples::keyGroups)
    {
        SCOPED_TRACE (group.root);

        PianoSynth::Ptr owner (new PianoSynth());
        auto& synth = *static_cast<PianoSynth*> (owner.get());
        synth.setParameter (PianoEngine::randomDetuning, 0.0);
        synth.setParameter (PianoEngine::stretchTuning, 0.5);
        synth.setParameter (PianoEngine::velocityToHardness, 0.0);
        synth.setParameter (PianoEngine::envelopeDecay, 1.0);
        synth.setParameter (PianoEngine::mufflingFilter, 1.0);

        const auto loopFrom = (group.end - group.pos) / (double) PianoSamples::recordingRate;
        expectInTune (synth, group.root, 90.0f, 0.1, loopFrom + 0.05);
    }
}
