// What the spectrogram and the frequency-response view cost, in software-rendered images:
//  - one spectrogram column (SpectrogramVisualization::computeColumn(): 510 periods, about 2.7
//    million multiply-adds, and 510 pixels written), against JUCE's own 4096-point magnitude
//    spectrum of the same samples (juce::dsp::FFT::performFrequencyOnlyForwardTransform);
//  - one repaint of the response view with a measurement of 512 bins (FreqResponseComponent::paint():
//    512 one-pixel rectangles, two lines and ten ticks), against JUCE filling the same 512 pixels as
//    one rectangle list in one colour.
// Counters:
//   us_per_call    microseconds per column or per repaint
//   ratio_to_juce  that figure divided by the baseline's (below 1: cheaper)

#include "support/FakeUiPlayer.h"
#include "support/UiContextFixture.h"
#include "ui/editors/FreqResponseComponent.h"
#include "ui/editors/SpectrogramVisualization.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cmath>

namespace
{
constexpr int callsPerRun = 20;
constexpr int fftOrder = 12; // 4096 points
constexpr int responseWidth = 600;
constexpr int responseHeight = 200;

template <typename Call>
double microsecondsPerCall (Call&& call)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < callsPerRun; ++i)
        call();

    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / callsPerRun;
}

template <typename Call>
void report (benchmark::State& state, double baselineMicroseconds, Call&& call)
{
    double microseconds = 0.0;
    for (auto _ : state)
        microseconds = microsecondsPerCall (call);

    state.counters["us_per_call"] = microseconds;
    state.counters["ratio_to_juce"] = microseconds / baselineMicroseconds;
}

std::vector<float> signal (int length)
{
    std::vector<float> samples ((size_t) length);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * (float) std::sin (0.031 * (double) i) + 0.2f * (float) std::sin (0.29 * (double) i);
    return samples;
}

class BenchDisplays
{
public:
    BenchDisplays() { style.fillPalette(); }

    juce::ScopedJuceInitialiser_GUI gui;
    UiStyle style;
    fixtures::FakeUiCollaborators fakes;
    UiContext context { fakes.makeContext (style) };
    fixtures::RecordingMainWindow main { style };
};

void BM_SpectrogramColumn (benchmark::State& state)
{
    BenchDisplays displays;
    SpectrogramVisualization spectrogram (displays.context, displays.main);
    const auto samples = signal (SpectrogramVisualization::numSamples);

    juce::dsp::FFT fft (fftOrder);
    std::vector<float> workspace ((size_t) (2 << fftOrder));
    const double baseline = microsecondsPerCall ([&] {
        std::copy (samples.begin(), samples.end(), workspace.begin());
        std::fill (workspace.begin() + (long) samples.size(), workspace.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (workspace.data());
    });

    report (state, baseline, [&] { spectrogram.computeColumn (samples.data()); });
}

void BM_ResponsePaint (benchmark::State& state)
{
    BenchDisplays displays;
    displays.fakes.player.setCapturingResponse (true);
    displays.fakes.player.response = signal (FreqResponseComponent::numBins);
    for (auto& magnitude : displays.fakes.player.response)
        magnitude = 1.0f + 4.0f * std::abs (magnitude);

    FreqResponseComponent view (displays.context);
    view.setSize (responseWidth, responseHeight);
    view.tick();

    juce::RectangleList<int> pixels;
    for (int i = 0; i < FreqResponseComponent::numBins; ++i)
        pixels.addWithoutMerging (
            { i, (int) (responseHeight * 0.9f - 20.0f * displays.fakes.player.response[(size_t) i]), 1, 1 });

    juce::Image image (juce::Image::ARGB, responseWidth, responseHeight, true, juce::SoftwareImageType());
    const double baseline = microsecondsPerCall ([&] {
        juce::Graphics g (image);
        g.setColour (juce::Colour (FreqResponseComponent::responseColour));
        g.fillRectList (pixels);
    });

    report (state, baseline, [&] {
        juce::Graphics g (image);
        view.paint (g);
    });
}
} // namespace

BENCHMARK (BM_SpectrogramColumn)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResponsePaint)->Unit (benchmark::kMillisecond);
