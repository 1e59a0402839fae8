// The renderer with the pad synthesizer in the instrument slot, as a user runs it on the bundled
// example: the renderer waits for the generated sample bank, then the recognised bass line is
// played as pads. Measured against the notes the renderer wrote: each note's first three
// partials at the recognised pitch (in a render whose sweep stands still), the filter sweep as a
// periodic movement of the spectral centroid at the sweep's rate, silence before the first note
// and after the released voices end.

#include "../support/Fundamental.h"
#include "RenderRunner.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <iostream>

namespace
{
using namespace render;

// A partial's band spreads 3 cents either side and the pad follows the tracked pitch, a few cents
// off the note. Within a window the band's random phases move the peak a few cents more: in 120
// renders at most 13 cents in the two channels' spectra together, 27 in one channel alone (each
// channel plays the band from a read head of its own, and a band fading in one seldom fades in
// the other).
constexpr double padToleranceCents = 25.0;
constexpr double minimumPeriods = 20.0; // the shortest window measured, in periods of the note
constexpr double padAttackMs = 60.0;
constexpr double settleMs = 150.0; // the pad follows the played pitch, which a string's attack bends sharp
constexpr double sweepSpeed = 0.5; // the sweep's rate is ten times this, in Hz

struct PadRender
{
    Render run;
    std::vector<Note> notes;
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
};

/** Starts the renderer playing the example through the pad with this sweep speed into the folder. */
std::unique_ptr<RunningRender> startPadRender (const juce::File& folder, double speed)
{
    return startRenderer ({ "--slot", "instrument=Nimbrello", "--set", "instrument:SwSpeed=" + juce::String (speed),
                            "--audio", folder.getChildFile ("out.wav").getFullPathName(),
                            exampleRecording.getFullPathName() },
                          makeTemporaryFolder ("render-home"));
}

/** Waits for a render started by startPadRender() and reads its notes and audio. */
PadRender* finishPadRender (RunningRender& running, const juce::File& folder)
{
    auto* result = new PadRender();
    result->run = finishRender (running);
    if (const auto midi = readMidiFile (result->run.midiFile))
        result->notes = notesOf (*midi);
    result->audio = readAudioFile (folder.getChildFile ("out.wav"), result->rate);
    return result;
}

class RenderPadSynth : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The two renders run at once: most of each is the bank's generation on a thread of its own.
        const auto sweptFolder = makeTemporaryFolder ("render-pad"), steadyFolder = makeTemporaryFolder ("render-pad");
        auto swept = startPadRender (sweptFolder, sweepSpeed);
        auto steady = startPadRender (steadyFolder, 0.0);
        rendered = finishPadRender (*swept, sweptFolder);
        still = finishPadRender (*steady, steadyFolder);
    }

    static void TearDownTestSuite()
    {
        delete rendered;
        rendered = nullptr;
        delete still;
        still = nullptr;
    }

    static int sampleAt (double ms, const PadRender& r = *rendered)
    {
        return juce::jlimit (0, r.audio.getNumSamples(), (int) (ms * r.rate / 1000.0));
    }

    static double levelBetween (double fromMs, double toMs)
    {
        const auto from = sampleAt (fromMs), to = sampleAt (toMs);
        return fixtures::rms (rendered->audio.getReadPointer (0) + from, to - from);
    }

    /** The end of a note's own stretch: its note-off, or the next note's start if earlier. */
    static double endOf (size_t i, const PadRender& r = *rendered)
    {
        const auto& notes = r.notes;
        return i + 1 < notes.size() ? std::min (notes[i].endMs, notes[i + 1].startMs) : notes[i].endMs;
    }

    /** The Hann-windowed spectrum's magnitude at one frequency. */
    static double magnitudeAt (const float* x, int count, double hz, double rate)
    {
        std::complex<double> sum;
        for (int i = 0; i < count; ++i)
        {
            const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / count);
            sum += (double) x[i] * window * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * i / rate);
        }
        return std::abs (sum);
    }

    /** Spectral centroid (Hz) of a Hann-windowed stretch of channel 0. */
    static double centroidAt (int start, int length)
    {
        const auto* x = rendered->audio.getReadPointer (0) + start;
        std::vector<float> data ((size_t) length * 2, 0.0f);
        for (int i = 0; i < length; ++i)
            data[(size_t) i] =
                x[i] * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / length));

        juce::dsp::FFT fft ((int) std::log2 (length));
        fft.performFrequencyOnlyForwardTransform (data.data());

        double weighted = 0.0, total = 0.0;
        for (int k = 1; k < length / 2; ++k)
        {
            weighted += k * rendered->rate / length * data[(size_t) k];
            total += data[(size_t) k];
        }
        return total > 0.0 ? weighted / total : 0.0;
    }

    static PadRender* rendered; // the sweep moving at sweepSpeed
    static PadRender* still;    // the sweep standing still (SwSpeed 0)
};

PadRender* RenderPadSynth::rendered = nullptr;
PadRender* RenderPadSynth::still = nullptr;
} // namespace

TEST_F (RenderPadSynth, TheRendererWaitsForTheBankAndSucceeds)
{
    const auto& r = *rendered;
    ASSERT_EQ (r.run.exitCode, 0) << r.run.err;
    EXPECT_TRUE (r.run.out.contains ("rack: instrument = Nimbrello")) << r.run.out;
    EXPECT_TRUE (r.run.out.contains ("rack: instrument sample bank generated in")) << r.run.out;
    EXPECT_EQ (r.audio.getNumChannels(), 2);
    EXPECT_EQ (r.notes.size(), 15u) << "the example's fifteen notes";
}

TEST_F (RenderPadSynth, EachNoteSoundsAtItsFundamentalAndHarmonics)
{
    // A pad note is an ensemble: each partial a narrow band of detuned copies, played at the
    // tracked (slightly moving) pitch. Each of the first three partials must stand as a peak near
    // its multiple of the note's pitch, well above the spectrum half-way to the next partial, in
    // the power spectra of both channels together.
    // Measured where the sweep stands still: a moving sweep modulates the partials near its cutoff
    // at its rate, and the side bands it adds (5 Hz either side, 70 cents of a 123 Hz partial) at
    // times outweigh the partial itself within a window of a few hundred milliseconds.
    const auto& r = *still;
    ASSERT_EQ (r.run.exitCode, 0) << r.run.err;
    EXPECT_TRUE (r.run.out.contains ("rack: instrument SwSpeed = 0")) << r.run.out;
    ASSERT_EQ (r.notes.size(), 15u) << "the example's fifteen notes";
    int measured = 0;

    for (size_t i = 0; i < r.notes.size(); ++i)
    {
        const auto& note = r.notes[i];
        const auto from = sampleAt (note.startMs + settleMs, r), to = sampleAt (endOf (i, r), r);
        const auto f0 = fixtures::midiToHz (note.pitch);

        // A window of n periods resolves a partial to about half of 1/n of its frequency: 20 periods
        // are needed for the tolerance.
        if (to - from < (int) (minimumPeriods * r.rate / f0))
            continue; // too short to resolve

        ++measured;
        const std::vector<const float*> channels { r.audio.getReadPointer (0) + from,
                                                   r.audio.getReadPointer (1) + from };

        for (const int harmonic : { 1, 2, 3 })
        {
            const auto expected = harmonic * f0;
            const auto found = fixtures::measureFundamental (channels, to - from, r.rate, expected);
            const auto cents = fixtures::centsBetween (found.hz, expected);
            const auto between = std::hypot (magnitudeAt (channels[0], to - from, (harmonic + 0.5) * f0, r.rate),
                                             magnitudeAt (channels[1], to - from, (harmonic + 0.5) * f0, r.rate));
            std::cout << "note " << i << " pitch " << note.pitch << " harmonic " << harmonic << ": " << cents
                      << " cents, " << found.magnitude / between << " times the spectrum between partials\n";
            EXPECT_GT (found.hz, 0.0) << "note " << i << " harmonic " << harmonic;
            EXPECT_NEAR (cents, 0.0, padToleranceCents) << "note " << i << " harmonic " << harmonic;
            EXPECT_GT (found.magnitude, 3.0 * between) << "note " << i << " harmonic " << harmonic;
        }
    }
    EXPECT_GE (measured, 8);
}

TEST_F (RenderPadSynth, TheFilterSweepMovesTheCentroidAtTheSweepRate)
{
    const auto& r = *rendered;
    ASSERT_FALSE (r.notes.empty());

    // The longest note shows the most sweep cycles.
    size_t longest = 0;
    for (size_t i = 1; i < r.notes.size(); ++i)
        if (endOf (i) - r.notes[i].startMs > endOf (longest) - r.notes[longest].startMs)
            longest = i;

    const double sweepHz = sweepSpeed * 10.0;
    const auto from = sampleAt (r.notes[longest].startMs + padAttackMs), to = sampleAt (endOf (longest));
    ASSERT_GT ((to - from) / r.rate, 2.0 / sweepHz) << "the example needs a note of two sweep periods";

    constexpr int window = 1024, hop = 256;
    std::vector<double> centroids;
    for (int start = from; start + window <= to; start += hop)
        centroids.push_back (centroidAt (start, window));

    double mean = 0.0;
    for (const auto c : centroids)
        mean += c;
    mean /= (double) centroids.size();

    // The strongest rate of the centroid's movement between 1 and 15 Hz.
    const double frameRate = r.rate / hop;
    double bestHz = 0.0, bestPower = 0.0;
    for (double hz = 1.0; hz <= 15.0; hz += 0.1)
    {
        std::complex<double> sum;
        for (size_t n = 0; n < centroids.size(); ++n)
            sum +=
                (centroids[n] - mean) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * n / frameRate);
        if (std::abs (sum) > bestPower)
        {
            bestPower = std::abs (sum);
            bestHz = hz;
        }
    }

    std::cout << "centroid of note " << longest << ": mean " << mean << " Hz, moving at " << bestHz << " Hz\n";
    EXPECT_NEAR (bestHz, sweepHz, 0.6);
}

TEST_F (RenderPadSynth, ItIsSilentBeforeTheFirstNoteAndTheReleasedVoicesEnd)
{
    const auto& r = *rendered;
    ASSERT_FALSE (r.notes.empty());

    const auto before = sampleAt (r.notes.front().startMs);
    ASSERT_GT (before, 0);
    EXPECT_EQ (r.audio.getMagnitude (0, before), 0.0f);

    const auto& last = r.notes.back();
    const auto held = levelBetween (last.endMs - 100.0, last.endMs);
    const auto late = sampleAt (last.endMs + 500.0);
    ASSERT_LT (late, r.audio.getNumSamples()) << "the recording runs on after the last note";
    std::cout << "after the last note: " << held << " -> "
              << r.audio.getMagnitude (0, late, r.audio.getNumSamples() - late) << "\n";
    EXPECT_GT (held, 1.0e-3);
    EXPECT_EQ (r.audio.getMagnitude (0, late, r.audio.getNumSamples() - late), 0.0f) << "every voice has ended";
}
