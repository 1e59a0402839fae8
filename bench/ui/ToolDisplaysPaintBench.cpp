// What the tool slot's displays cost per repaint, in software-rendered images:
//  - the tuner with six dials (PolyTunerComponent::paint() after a frame of six notes), against
//    JUCE's own rotary slider look (LookAndFeel_V4::drawRotarySlider) drawing six dials of the
//    same radius into an image of the same size;
//  - the waveform strip with all 1024 columns filled (WaveDisplay::paint()), against JUCE filling
//    the same 1024 bars as one rectangle list in one colour (the strip differs by a colour a bar).
// Counters:
//   us_per_paint   microseconds per repaint
//   ratio_to_juce  that figure divided by the baseline's (below 1: cheaper)

#include "ui/editors/PolyTunerComponent.h"
#include "ui/editors/WaveDisplay.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
constexpr int paintsPerRun = 50;
constexpr int tunerWidth = 420;
constexpr int tunerHeight = 420;
constexpr int stripWidth = WaveDisplay::ringSize;
constexpr int stripHeight = 120;

template <typename Paint>
double microsecondsPerPaint (juce::Image& image, Paint&& paint)
{
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < paintsPerRun; ++i)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        paint (g);
    }

    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / paintsPerRun;
}

/** Times the display's paint in the benchmark's loop and reports it against the baseline's. */
template <typename Paint>
void reportPaints (benchmark::State& state, juce::Image& image, double baselineMicroseconds, Paint&& paint)
{
    double microseconds = 0.0;
    for (auto _ : state)
        microseconds = microsecondsPerPaint (image, paint);

    state.counters["us_per_paint"] = microseconds;
    state.counters["ratio_to_juce"] = microseconds / baselineMicroseconds;
}

void BM_TunerPaintsSixDials (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    UiStyle style;
    style.fillPalette();
    PolyTunerComponent tuner (style);
    tuner.setSize (tunerWidth, tunerHeight);
    tuner.setVisible (true);

    for (int s = 0; s < PolyTunerComponent::numStrings; ++s)
    {
        auto note = TrackedNote::create (1, 40 + 5 * s, 100.0f);
        note.updateLevel (40.2f + 5.0f * (float) s, 100.0f);
        note.stringIndex = s;
        tuner.getFrame().notes.push_back (note);
    }

    tuner.frameArrived();
    tuner.timerCallback();

    juce::Image image (juce::Image::ARGB, tunerWidth, tunerHeight, true, juce::SoftwareImageType());
    juce::LookAndFeel_V4 juceLook;
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    const int r = tunerWidth / 7;

    const double baseline = microsecondsPerPaint (image, [&] (juce::Graphics& g) {
        for (int s = 0; s < PolyTunerComponent::numStrings; ++s)
            juceLook.drawRotarySlider (g, 40 * s, 40 * s, 2 * r, 2 * r, 0.3f, 1.2f * juce::MathConstants<float>::pi,
                                       2.8f * juce::MathConstants<float>::pi, slider);
    });

    reportPaints (state, image, baseline, [&] (juce::Graphics& g) { tuner.paint (g); });
}

void BM_StripPaints1024Columns (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    UiStyle style;
    style.fillPalette();
    WaveDisplay strip (style);
    strip.setSize (stripWidth, stripHeight);

    juce::RectangleList<float> bars;
    for (int i = 0; i < WaveDisplay::ringSize; ++i)
    {
        const float level = 0.05f + 0.4f * (float) ((i * 37) % 100) / 100.0f;
        strip.push (level, (float) (i % 10) / 10.0f);
        const float a = stripHeight * level;
        bars.addWithoutMerging ({ (float) (stripWidth - i), stripHeight / 2.0f - a, 1.0f, 2.0f * a });
    }

    juce::Image image (juce::Image::ARGB, stripWidth, stripHeight, true, juce::SoftwareImageType());
    const double baseline = microsecondsPerPaint (image, [&] (juce::Graphics& g) {
        g.setColour (strip.barColour (0.5f));
        g.fillRectList (bars);
    });

    reportPaints (state, image, baseline, [&] (juce::Graphics& g) { strip.paint (g); });
}
} // namespace

BENCHMARK (BM_TunerPaintsSixDials)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StripPaints1024Columns)->Unit (benchmark::kMillisecond);
