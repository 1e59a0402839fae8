/*
 * Turns each display frame's samples into one image column and shows the image on a timer.
 * frameReady() fills the sample buffer from the tool slot's module and hands it to
 * computeColumn(), which asks periodEnergy() for each period and colours one pixel per answer.
 * Computing a column requests no repaint; the timer's tick() does that.
 */
#include "ui/editors/SpectrogramVisualization.h"

#include "model/RackSlot.h"

#include <cmath>

const juce::String SpectrogramVisualization::displayName { "Spectrogram" };

namespace
{
/** Whole periods summed: about 2048 samples' worth, at most 16. */
constexpr float summedSamples = 2048.0f;
constexpr int maxSummedPeriods = 16;

/** A cosine sampled at eighths 0, 1, 3, 4, 5 and 7 of its period (the zero crossings left out). */
constexpr float eighthWeight = 0.7f;
constexpr float weightSum = 7.0f;

/** Hue and brightness per unit of energy. */
constexpr float hueScale = 0.5f;
constexpr float brightnessScale = 2.0f;
} // namespace

SpectrogramVisualization::SpectrogramVisualization (UiContext& context, MainWindow& main)
    : Visualization (displayName, context, main),
      image (juce::Image::ARGB, imageSize, imageSize, false)
{
    // Black until columns are computed: rows 0 and 1 and the columns not reached yet stay so.
    image.clear (image.getBounds(), juce::Colours::black);
    startTimer (repaintIntervalMs);
}

SpectrogramVisualization::~SpectrogramVisualization()
{
    leaveEngine();
    stopTimer();
}

void SpectrogramVisualization::paint (juce::Graphics& g)
{
    if (image.isValid())
        g.drawImageAt (image, 0, 0);
}

int SpectrogramVisualization::getPreferredWidth (int height)
{
    return height;
}

void SpectrogramVisualization::frameReady (const TarvexFrame&)
{
    const auto module = getContext().getRack().getModule (slotIndex (RackSlot::tool));
    if (module != nullptr && module->readSamples (samples.data(), numSamples))
        computeColumn (samples.data());
}

// Folds c periods onto each other for each start offset j, so that a wave repeating every p
// samples adds up while others tend to cancel, then sums the squares. For p = 2 the offsets are 0,
// 0, 1, 1 and 1: the weighted terms cancel and each period adds b[0] - b[1].
float SpectrogramVisualization::periodEnergy (const float* s, int p) noexcept
{
    // p = 100 would give 20 periods and is cut to 16; p = 455 gives 5 and reads furthest, up to
    // s[2444].
    const int c = juce::jmin (maxSummedPeriods, (int) std::floor (summedSamples / (float) p + 0.5f));
    const int o1 = p / 8, o3 = 3 * p / 8, o4 = p / 2, o5 = 5 * p / 8, o7 = 7 * p / 8;
    float energy = 0.0f;

    // The other half of the offsets would give about the same sums with the sign turned, which
    // squaring removes.
    for (int j = 0; j < p / 2; ++j)
    {
        float t = 0.0f;
        for (int k = 0; k < c; ++k)
        {
            const float* b = s + k * p + j;
            t += b[0] + eighthWeight * b[o1] - eighthWeight * b[o3] - b[o4] - eighthWeight * b[o5]
                 + eighthWeight * b[o7];
        }

        const float scaled = t / weightSum;
        energy += scaled * scaled;
    }

    return energy;
}

void SpectrogramVisualization::computeColumn (const float* s)
{
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int p = shortestPeriod; p < imageSize; ++p)
    {
        float e = periodEnergy (s, p);
        if (! std::isfinite (e)) // a sample that is not a number: no energy
            e = 0.0f;

        // Brightness is full from e = 0.25 on, while the hue goes round once for every 2 units of
        // energy.
        const auto colour = juce::Colour (hueScale * e, 1.0f, brightnessScale * std::sqrt (e), (juce::uint8) 255);

        if (column < pixels.width && p < pixels.height)
            pixels.setPixelColour (column, p, colour);
    }

    column = column == imageSize - 1 ? 0 : column + 1;
}

void SpectrogramVisualization::tick()
{
    if (isVisible())
        repaint();
}

void SpectrogramVisualization::timerCallback()
{
    tick();
}
