// The player's own cost per second of audio: one block after another through the whole road
// (input copy and meters, recognition step and merge, note stages, display hand-off, audio chain
// of an empty rack, MIDI output) with a stand-in recogniser that completes an analysis frame
// every 256 samples, holding one note and starting a new one every 100 frames.

#include "effects/convolution/ReverbEffect.h"
#include "engine/TarvexPlayer.h"
#include "instruments/engine/EPianoSynth.h"
#include "model/RackSlot.h"

#include <benchmark/benchmark.h>

#include <ctime>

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

// The player with the start-up patch's audio modules (the electric piano and the reverb) and no
// recogniser, once playing (a note from the host every half second, a quiet sine at the input)
// and once on the digital silence a host passes while nothing plays, after ten seconds of it:
//   cpu_s_per_audio_s   CPU seconds per second of audio;
//   vsPlaying           the silent row's figure as a ratio to the playing row's (target: near 0).
namespace
{
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

double& rackPlayingCost()
{
    static double cost = 0.0;
    return cost;
}

double runRack (benchmark::State& state, bool silent)
{
    constexpr int blockSize = 256;
    constexpr int blocksPerNote = sampleRate / 2 / blockSize;

    TarvexPlayer::Ptr player (new TarvexPlayer());
    player->prepareActor (sampleRate, blockSize);
    player->getRackSlot (slotIndex (RackSlot::instrument)).setInstance (new EPianoSynth(), 0);
    player->getRackSlot (slotIndex (RackSlot::reverb))
        .setInstance (new ReverbEffect (ReverbEffect::defaultReverbId, 0.3f, sampleRate, blockSize), 0);

    juce::AudioBuffer<float> input (1, blockSize), output (2, blockSize);
    input.clear();
    juce::MidiBuffer midi, midiOut;
    midiOut.ensureSize (4096);
    int position = 0, block = 0;

    const auto run = [&] {
        midi.clear();

        if (! silent)
        {
            for (int i = 0; i < blockSize; ++i)
                input.setSample (0, i, 0.01f * std::sin (0.05f * (float) (position + i)));

            if (block % blocksPerNote == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (block / blocksPerNote) % 12, (juce::uint8) 90), 0);
            else if (block % blocksPerNote == blocksPerNote / 2)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block / blocksPerNote) % 12), 0);
        }

        player->processActorBlock (input, output, midi, &midiOut, position, sampleRate);
        position += blockSize;
        ++block;
    };

    for (int k = 0; k < 10 * sampleRate / blockSize; ++k)
        run();

    const double cpuStart = threadCpuSeconds();

    for (auto _ : state)
    {
        run();
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    const double cost = audioSeconds > 0.0 ? (threadCpuSeconds() - cpuStart) / audioSeconds : 0.0;
    state.counters["cpu_s_per_audio_s"] = cost;
    return cost;
}

void rackPlaying (benchmark::State& state)
{
    rackPlayingCost() = runRack (state, false);
}

void rackOnSilence (benchmark::State& state)
{
    const double cost = runRack (state, true);

    if (rackPlayingCost() > 0.0)
        state.counters["vsPlaying"] = cost / rackPlayingCost();
}
} // namespace

BENCHMARK (rackPlaying);
BENCHMARK (rackOnSilence);
