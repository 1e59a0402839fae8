// What the velocity section's graph costs per update (every 66 ms on screen): taking a recognition
// frame of six sounding notes into its velocity table (VelocityGraph::takeFrame()) and painting
// the graph at its size in the control panel (211 x 36 with rows 26 high: the sunken ground, 48
// response bars, six note bars) through JUCE's software renderer, against that renderer blitting
// a finished picture of the graph of the same size, the least any repaint of it could cost.
// Updates after the first, as on screen. Counters:
//   ns_per_update       nanoseconds per update
//   ratio_to_juce_blit  that figure divided by the baseline's (above 1: dearer)

#include "WallTime.h"
#include "support/FakeMainWindow.h"
#include "support/UiContextFixture.h"
#include "ui/main/VelocityGraph.h"
#include "ui/toolkit/UiStyle.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int graphUpdatesPerRun = 10000;
constexpr int rowHeight = 26;
constexpr int graphWidth = 211, graphHeight = 36;
constexpr int firstPitch = 40, numNotes = 6;

/** Nanoseconds per blit of the finished picture into the target. */
double blitNanoseconds (const juce::Image& finished, juce::Graphics& g)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < graphUpdatesPerRun; ++i)
        g.drawImageAt (finished, 0, 0);

    return std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count()
           / graphUpdatesPerRun;
}

void BM_VelocityGraphUpdateWithSixNotes (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    UiStyle style;
    style.fillPalette();
    fixtures::FakeUiCollaborators fakes;
    const auto context = fakes.makeContext (style);
    fixtures::FakeMainWindow main (style, 1000, 663, rowHeight);

    for (int pitch = firstPitch; pitch < firstPitch + numNotes; ++pitch)
        fakes.player.addNote (pitch);

    VelocityGraph graph (main, context);
    graph.setBounds (0, 0, graphWidth, graphHeight);
    juce::Image target (juce::Image::ARGB, graphWidth, graphHeight, true);
    juce::Graphics g (target);
    graph.takeFrame(); // the first update
    graph.paint (g);

    const auto elapsed = bench::wallNanoseconds (state, [&graph, &g] {
        for (int i = 0; i < graphUpdatesPerRun; ++i)
        {
            benchmark::DoNotOptimize (graph.takeFrame());
            graph.paint (g);
        }
    });
    const auto nanoseconds = elapsed / ((double) state.iterations() * graphUpdatesPerRun);

    const auto finished = target.createCopy();
    state.counters["ns_per_update"] = nanoseconds;
    state.counters["ratio_to_juce_blit"] = nanoseconds / blitNanoseconds (finished, g);
}
} // namespace

BENCHMARK (BM_VelocityGraphUpdateWithSixNotes)->Unit (benchmark::kMillisecond);
