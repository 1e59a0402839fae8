// The player's own cost per second of audio: one block after another through the whole road
// (input copy and meters, recognition step and merge, note stages, display hand-off, audio chain
// of an empty rack, MIDI output) with a stand-in recogniser that completes an analysis frame
// every 256 samples, holding one note and starting a new one every 100 frames.

#include "engine/TarvexPlayer.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int sampleRate = 48000;
constexpr int hopSamples = 256;
constexpr int framesPerNote = 100;

class SteadyRecogniser : public RecognitionProcessor
{
public:
    bool process (const float*, int numSamples, int, TarvexFrame& out) override
    {
        pending += numSamples;
        if (pending < hopSamples)
            return false;
        pending -= hopSamples;

        if (frame++ % framesPerNote == 0)
        {
            out.notes.clear();
            out.notes.push_back (TrackedNote::create (1, 40 + (frame / framesPerNote) % 12, 90.0f));
        }
        else
        {
            auto& note = out.notes.front();
            note.updateLevel ((float) note.pitch + 0.1f, 80.0f);
        }

        out.analysis.hopDuration = 1000.0 * hopSamples / sampleRate;
        return true;
    }

    float getInputLevel() override { return 0.0f; }
    float getNoteLevel (int) override { return 0.0f; }
    void setNoiseGate (float) override {}
    float getPeakSalience() override { return 0.0f; }

private:
    int pending = 0;
    int frame = 0;
};

void playerProcess (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);

    TarvexPlayer::Ptr player (new TarvexPlayer());
    player->prepareActor (sampleRate, blockSize);
    player->setRecognitionProcessor (new SteadyRecogniser());

    juce::AudioBuffer<float> input (1, blockSize), output (2, blockSize);
    for (int i = 0; i < blockSize; ++i)
        input.setSample (0, i, 0.25f * std::sin (0.05f * (float) i));
    juce::MidiBuffer midi, midiOut;
    midiOut.ensureSize (4096);

    int position = 0;
    for (auto _ : state)
    {
        player->processActorBlock (input, output, midi, &midiOut, position, sampleRate);
        position += blockSize;
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }

    // CPU seconds spent per second of audio processed.
    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (playerProcess)->Arg (64)->Arg (256)->Arg (512)->Arg (2047)->Arg (4096);
