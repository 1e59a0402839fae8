// What the output meters cost per update (every eighth tick of the control panel, about 264 ms):
// the instrument, amp and mixer meters each reading the output levels from the player's display
// snapshot and deciding on a repaint, against the least a meter could do: loading the three
// levels from atomics and comparing them with the last shown ones. A render thread publishes
// meanwhile, so some reads find the snapshot busy. Levels alternate between two readings 0.1
// apart, so every update repaints (the repaint is only marked: nothing is painted off screen).
// Counters:
//   ns_per_update          nanoseconds per update of the three meters
//   ratio_to_atomic_loads  that figure divided by the baseline's (above 1: dearer)

#include "model/DisplaySnapshot.h"
#include "ui/main/AmpMeterComponent.h"
#include "ui/main/InstrumentMeterComponent.h"
#include "ui/main/MixerMeterComponent.h"
#include "ui/toolkit/UiStyle.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
constexpr int meterUpdatesPerRun = 20000;

/** A player whose levels come from a display snapshot, as the controller's do. */
class SnapshotPlayer : public UiContext::Player
{
public:
    Tuning getTuning() override { return {}; }
    void setTuning (const Tuning&) override {}
    float getInputPeak() override { return 0.0f; }
    int getRecognisedNoteCount() override { return 0; }
    bool copyRecognitionFrame (TarvexFrame&) override { return false; }
    float computeVelocity (int, float) override { return 0.0f; }
    float getVelocityToneFactor (int) override { return 1.0f; }
    bool copyOutputLevels (OutputLevels& out) override { return snapshot.tryRead (out) != SnapshotRead::busy; }

    DisplaySnapshot<OutputLevels> snapshot;
};

/** Publishes alternating levels until stopped, as a render thread would after each block. */
class Publisher
{
public:
    explicit Publisher (SnapshotPlayer& player)
        : thread ([this, &player] {
              for (int block = 0; ! stop.load (std::memory_order_relaxed); ++block)
              {
                  const float level = block % 2 == 0 ? 0.3f : 0.4f;
                  player.snapshot.publish ({ level, level, level });
                  levels[0].store (level, std::memory_order_relaxed);
                  levels[1].store (level, std::memory_order_relaxed);
                  levels[2].store (level, std::memory_order_relaxed);
                  std::this_thread::yield();
              }
          })
    {
    }

    ~Publisher()
    {
        stop = true;
        thread.join();
    }

    std::array<std::atomic<float>, 3> levels {};

private:
    std::atomic<bool> stop { false };
    std::thread thread;
};

double atomicNanosecondsPerUpdate (Publisher& publisher)
{
    std::array<float, 3> shown {};
    int repaints = 0;
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < meterUpdatesPerRun; ++i)
    {
        for (size_t m = 0; m < shown.size(); ++m)
        {
            const float level = publisher.levels[m].load (std::memory_order_relaxed);
            if (std::abs (level - shown[m]) > CorvMeterComponent::repaintThreshold)
            {
                shown[m] = level;
                ++repaints;
            }
        }
    }

    benchmark::DoNotOptimize (repaints);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / meterUpdatesPerRun;
}

void BM_OutputMetersUpdate (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    UiStyle style;
    style.fillPalette();
    SnapshotPlayer player;
    InstrumentMeterComponent instrument (style, player);
    AmpMeterComponent amp (style, player);
    MixerMeterComponent mixer (style, player);

    for (auto* meter : std::initializer_list<CorvMeterComponent*> { &instrument, &amp, &mixer })
        meter->setSize (13, 78);

    Publisher publisher (player);
    double nanoseconds = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < meterUpdatesPerRun; ++i)
        {
            instrument.update();
            amp.update();
            mixer.update();
        }
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        nanoseconds = elapsed.count() / meterUpdatesPerRun;
    }

    state.counters["ns_per_update"] = nanoseconds;
    state.counters["ratio_to_atomic_loads"] = nanoseconds / atomicNanosecondsPerUpdate (publisher);
}
} // namespace

BENCHMARK (BM_OutputMetersUpdate)->Unit (benchmark::kMillisecond);
