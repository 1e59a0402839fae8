// The convolution engine against its yardsticks on one channel: a 2 s response (96 000 taps at
// 48 kHz) and a cabinet-size one (512 taps), in blocks of 256 samples of noise.
//
// Rows, yardsticks first (keep them when filtering): zita-convolver, a uniformly partitioned
// convolver on FFTW and direct convolution, then Convolver (far tail on its worker) and the
// stereo ConvolverProcessor. Every row runs 60 s of audio as fast as it can, waiting for any
// background work each block needs (zita in sync mode, Convolver with no wait limit), and counts:
//   cpu_s_per_audio_s   CPU seconds of the whole process (every thread) per second of audio;
//   vsZita, vsFFTW, vsDirect   that figure as a ratio to the yardstick's on the same response.
// The engine rows add:
//   audio_thread_s_per_audio_s   CPU of the calling (render) thread alone per second of audio;
//   worst_block_share   the render thread's CPU in its costliest block (after two tail periods)
//                       over the block's duration, 5.33 ms;
//   block_p999_share    the same for the block at the 99.9th percentile: on a shared or virtual
//                       machine the costliest block may include time taken from the thread;
//   worst_block_wall_share   the costliest block in wall-clock time: it includes any time the
//                       thread was preempted, so it means something only on an idle machine;
//   missed_tail_periods   late far-tail jobs in a second run of 60 s of audio paced in real time
//                       with the live wait limit (a quarter of a block), on a thread as a host's
//                       (SCHED_FIFO at hostRenderPriority where the system permits it) whose
//                       scheduling the workers follow; only responses with a far tail (more than
//                       two tail blocks) take this run. Run it beside a load (a busy loop per core)
//                       to see the workers keep their deadline;
//   render_thread_priority   that thread's real-time priority (0: it ran ordinarily).
// The processor rows convolve two channels: they carry no ratios to the one-channel yardsticks.
// The reverb rows run the default reverb effect (stereo, mix 0.5) at 48 kHz in blocks of 256:
// reverbPlaying on noise, reverbOnSilence on silence that began long before the measured minute
// (a second of noise, then ten of silence, unmeasured), each with cpu_s_per_audio_s and
// audio_thread_s_per_audio_s; the silent row adds
//   vsPlaying   its cpu_s_per_audio_s as a ratio to the playing row's (target: near 0);
//   thread_vsPlaying   the same for the render thread alone.
// The direct rows time 50 blocks and scale them up.
//
// Targets (2 s response): total CPU <= 1.2 x zita-convolver's; render thread <= 0.025 s per
// second; worst block <= 0.25 of the block; >= 100 x faster than direct (vsDirect <= 0.01);
// no missed tail period. 512 taps: <= 0.003 s per second.

#include "ConvolutionBaselines.h"
#include "effects/convolution/Convolver.h"
#include "effects/convolution/ConvolverProcessor.h"
#include "effects/convolution/ReverbEffect.h"
#include "platform/RenderThreadScheduling.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <thread>

namespace
{
constexpr int convolutionSampleRate = 48000;
constexpr int convolutionBlockSize = 256;
constexpr int convolutionAudioSeconds = 60;
constexpr int blocksPerRun = convolutionAudioSeconds * convolutionSampleRate / convolutionBlockSize;
constexpr int directBlocks = 50;
constexpr int warmUpBlocks = 2 * ConvolverProcessor::tailBlockSize / convolutionBlockSize;
constexpr double blockSeconds = (double) convolutionBlockSize / convolutionSampleRate;
constexpr int hostRenderPriority = 5; // a JACK client's process thread under a server at 10

enum class Yardstick
{
    zita,
    fftw,
    direct
};

std::map<std::pair<Yardstick, int64_t>, double>& convolutionYardsticks()
{
    static std::map<std::pair<Yardstick, int64_t>, double> figures;
    return figures;
}

/** A reverb-like response: noise under an exponential decay of 60 dB over the length. */
std::vector<float> response (int64_t length, unsigned seed)
{
    std::mt19937 generator (seed);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    std::vector<float> samples ((size_t) length);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = noise (generator) * (float) std::pow (0.001, (double) i / (double) length);
    return samples;
}

/** One block of noise per call, cycling through a second of it. */
class NoiseInput
{
public:
    NoiseInput()
        : samples ((size_t) convolutionSampleRate)
    {
        std::mt19937 generator (7);
        std::uniform_real_distribution<float> distribution (-0.25f, 0.25f);
        for (auto& x : samples)
            x = distribution (generator);
    }

    const float* next()
    {
        position = (position + convolutionBlockSize) % (convolutionSampleRate - convolutionBlockSize);
        return samples.data() + position;
    }

private:
    std::vector<float> samples;
    size_t position = 0;
};

double clockSeconds (clockid_t clock)
{
    timespec now {};
    clock_gettime (clock, &now);
    return (double) now.tv_sec + 1e-9 * (double) now.tv_nsec;
}

/** Process CPU per audio second over `blocks` calls of processBlock, with the counters that
    compare it with the yardsticks. */
template <typename ProcessBlock>
double measureTotal (benchmark::State& state, int blocks, ProcessBlock&& processBlock, bool withRatios = true)
{
    double total = 0.0;
    for (auto _ : state)
    {
        const double start = clockSeconds (CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < blocks; ++i)
            processBlock();
        total = (clockSeconds (CLOCK_PROCESS_CPUTIME_ID) - start) / (blocks * blockSeconds);
    }

    state.counters["cpu_s_per_audio_s"] = total;

    if (withRatios)
        for (const auto& [name, kind] :
             { std::pair { "vsZita", Yardstick::zita }, std::pair { "vsFFTW", Yardstick::fftw },
               std::pair { "vsDirect", Yardstick::direct } })
        {
            const auto found = convolutionYardsticks().find ({ kind, state.range (0) });
            if (found != convolutionYardsticks().end())
                state.counters[name] = total / found->second;
        }

    return total;
}

template <typename Convolver>
void runYardstick (benchmark::State& state, Yardstick kind, int blocks)
{
    const auto taps = state.range (0);
    Convolver convolver (response (taps, 1), convolutionBlockSize);
    NoiseInput input;
    std::vector<float> output (convolutionBlockSize);

    const double total = measureTotal (state, blocks, [&] {
        convolver.process (input.next(), output.data());
        benchmark::DoNotOptimize (output.data());
    });

    // With repetitions the yardstick is its cheapest run: the ratios err against our engine.
    const auto [entry, isNew] = convolutionYardsticks().emplace (std::pair { kind, taps }, total);
    if (! isNew)
        entry->second = std::min (entry->second, total);
}

void zitaConvolver (benchmark::State& state)
{
    runYardstick<convolution_baselines::Zita> (state, Yardstick::zita, blocksPerRun);
}

void fftwUniformConvolver (benchmark::State& state)
{
    runYardstick<convolution_baselines::FftwUniform> (state, Yardstick::fftw, blocksPerRun);
}

void directConvolution (benchmark::State& state)
{
    runYardstick<convolution_baselines::Direct> (state, Yardstick::direct, directBlocks);
}

/** The render thread's CPU and its worst block over a fast run, then, for a response with a far
    tail, the late periods of a run paced in real time. */
template <typename ProcessBlock>
void measureRenderThread (benchmark::State& state, ProcessBlock&& processBlock, const std::function<int()>& missed)
{
    double threadCpu = 0.0, worstCpu = 0.0, worstWall = 0.0;
    std::vector<double> blockCpu;
    blockCpu.reserve (blocksPerRun);

    for (int i = 0; i < blocksPerRun; ++i)
    {
        const double cpuStart = clockSeconds (CLOCK_THREAD_CPUTIME_ID);
        const auto wallStart = std::chrono::steady_clock::now();
        processBlock();
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
        const double cpu = clockSeconds (CLOCK_THREAD_CPUTIME_ID) - cpuStart;
        threadCpu += cpu;

        if (i >= warmUpBlocks)
        {
            blockCpu.push_back (cpu);
            worstCpu = std::max (worstCpu, cpu);
            worstWall = std::max (worstWall, wall.count());
        }
    }

    state.counters["audio_thread_s_per_audio_s"] = threadCpu / (blocksPerRun * blockSeconds);
    state.counters["worst_block_share"] = worstCpu / blockSeconds;
    state.counters["worst_block_wall_share"] = worstWall / blockSeconds;

    const auto percentile = blockCpu.begin() + (long) (0.999 * (double) (blockCpu.size() - 1));
    std::nth_element (blockCpu.begin(), percentile, blockCpu.end());
    state.counters["block_p999_share"] = *percentile / blockSeconds;

    if (state.range (0) <= 2 * ConvolverProcessor::tailBlockSize)
        return;

    const int missedBefore = missed();
    int renderPriority = 0;

    std::thread render ([&] {
        const sched_param parameters { hostRenderPriority };
        if (pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) == 0)
            renderPriority = hostRenderPriority;

        RenderThreadScheduling::noteCallingThread();

        auto due = std::chrono::steady_clock::now();
        const auto period = std::chrono::duration<double> (blockSeconds);

        for (int i = 0; i < blocksPerRun; ++i)
        {
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            processBlock();
            std::this_thread::sleep_until (due);
        }
    });

    render.join();
    RenderThreadScheduling::note ({});

    state.counters["missed_tail_periods"] = missed() - missedBefore;
    state.counters["render_thread_priority"] = renderPriority;
}

void convolver (benchmark::State& state)
{
    const auto taps = state.range (0);
    const auto h = response (taps, 1);
    Convolver engine;
    engine.init (convolutionBlockSize, ConvolverProcessor::tailBlockSize, h.data(), h.size());
    engine.setTailWaitLimit (Convolver::waitUntilDone);

    NoiseInput input;
    std::vector<float> output (convolutionBlockSize);
    auto processBlock = [&] {
        engine.process (input.next(), output.data(), convolutionBlockSize);
        benchmark::DoNotOptimize (output.data());
    };

    measureTotal (state, blocksPerRun, processBlock);

    engine.setTailWaitLimit ((int) (1000.0 * blockSeconds * ConvolverProcessor::liveTailWaitShare));
    measureRenderThread (state, processBlock, [&] { return engine.getMissedTailPeriods(); });
}

/** The processor with a stereo response: two convolvers on the mono sum. */
void convolverProcessorStereo (benchmark::State& state)
{
    const auto taps = state.range (0);
    juce::AudioBuffer<float> stereo (2, (int) taps);
    for (int c = 0; c < 2; ++c)
    {
        const auto h = response (taps, (unsigned) c + 1);
        stereo.copyFrom (c, 0, h.data(), (int) taps);
    }

    ConvolverProcessor processor (&stereo, convolutionSampleRate);
    processor.prepareToPlay (convolutionSampleRate, convolutionBlockSize);

    NoiseInput left, right;
    juce::AudioBuffer<float> block (2, convolutionBlockSize);
    juce::MidiBuffer midi;
    auto processBlock = [&] {
        block.copyFrom (0, 0, left.next(), convolutionBlockSize);
        block.copyFrom (1, 0, right.next(), convolutionBlockSize);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    };

    measureTotal (state, blocksPerRun, processBlock, false);
    measureRenderThread (state, processBlock, [&] { return processor.getMissedTailPeriods(); });
}

struct ReverbFigures
{
    double total = 0.0, thread = 0.0;
};

ReverbFigures& reverbPlayingFigures()
{
    static ReverbFigures figures;
    return figures;
}

/** The default reverb fed blocks from `next`, after `warmUpBlocks` blocks from `warmUp`. */
ReverbFigures runReverb (benchmark::State& state, const std::function<void (juce::AudioBuffer<float>&)>& warmUp,
                         int warmUpBlockCount, const std::function<void (juce::AudioBuffer<float>&)>& next)
{
    ReverbEffect reverb (true, convolutionSampleRate, convolutionBlockSize);
    juce::AudioBuffer<float> block (2, convolutionBlockSize);

    for (int i = 0; i < warmUpBlockCount; ++i)
    {
        warmUp (block);
        reverb.process (block, nullptr);
    }

    ReverbFigures figures;
    for (auto _ : state)
    {
        const double start = clockSeconds (CLOCK_PROCESS_CPUTIME_ID);
        const double threadStart = clockSeconds (CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; i < blocksPerRun; ++i)
        {
            next (block);
            reverb.process (block, nullptr);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }
        figures.thread = (clockSeconds (CLOCK_THREAD_CPUTIME_ID) - threadStart) / (blocksPerRun * blockSeconds);
        figures.total = (clockSeconds (CLOCK_PROCESS_CPUTIME_ID) - start) / (blocksPerRun * blockSeconds);
    }

    state.counters["cpu_s_per_audio_s"] = figures.total;
    state.counters["audio_thread_s_per_audio_s"] = figures.thread;
    return figures;
}

void reverbPlaying (benchmark::State& state)
{
    NoiseInput left, right;
    const auto noise = [&] (juce::AudioBuffer<float>& block) {
        block.copyFrom (0, 0, left.next(), convolutionBlockSize);
        block.copyFrom (1, 0, right.next(), convolutionBlockSize);
    };

    reverbPlayingFigures() = runReverb (state, noise, warmUpBlocks, noise);
}

void reverbOnSilence (benchmark::State& state)
{
    NoiseInput left, right;
    int warmUpBlock = 0;
    const auto soundThenSilence = [&] (juce::AudioBuffer<float>& block) {
        if (warmUpBlock++ * blockSeconds < 1.0)
        {
            block.copyFrom (0, 0, left.next(), convolutionBlockSize);
            block.copyFrom (1, 0, right.next(), convolutionBlockSize);
        }
        else
            block.clear();
    };
    const auto silence = [] (juce::AudioBuffer<float>& block) { block.clear(); };

    const auto figures = runReverb (state, soundThenSilence, (int) (11.0 / blockSeconds), silence);
    const auto& playing = reverbPlayingFigures();

    if (playing.total > 0.0)
        state.counters["vsPlaying"] = figures.total / playing.total;
    if (playing.thread > 0.0)
        state.counters["thread_vsPlaying"] = figures.thread / playing.thread;
}

void responses (benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg (96000)->Arg (512)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
}
} // namespace

BENCHMARK (zitaConvolver)->Apply (responses);
BENCHMARK (fftwUniformConvolver)->Apply (responses);
BENCHMARK (directConvolution)->Apply (responses);
BENCHMARK (convolver)->Apply (responses);
BENCHMARK (convolverProcessorStereo)->Apply (responses);
BENCHMARK (reverbPlaying)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (reverbOnSilence)->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
