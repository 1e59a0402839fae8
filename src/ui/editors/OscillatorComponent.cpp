#include "ui/editors/OscillatorComponent.h"

#include <cmath>

namespace
{
/** A sample of 1 lies the height over this below the centre line. */
constexpr float oscillatorHeightsPerUnitSample = 2.1f;
} // namespace

OscillatorComponent::OscillatorComponent (VSTHostProcessor* module)
    : processor (module)
{
    setOpaque (true);
    setBufferedToImage (true);
    visibilityChanged();
}

OscillatorComponent::~OscillatorComponent()
{
    stopTimer();
}

void OscillatorComponent::poll()
{
    if (! isVisible())
        return;

    std::array<float, numSamples> read {};

    if (processor != nullptr)
        processor->readSamples (read.data(), numSamples);

    if (read == samples)
        return;

    samples = read;
    repaint();
}

void OscillatorComponent::visibilityChanged()
{
    if (! isVisible())
        stopTimer();
    else if (! isTimerRunning())
        startTimer (pollIntervalMs);
}

void OscillatorComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int middle = h / 2;

    g.fillAll (juce::Colour (groundColour));

    g.setColour (juce::Colour (centreLineColour));
    if (w > 0)
        g.fillRect (0, middle, w, 1);

    g.setColour (juce::Colour (sampleColour));
    const float scale = (float) h / oscillatorHeightsPerUnitSample;

    for (int i = 0; i < numSamples; ++i)
    {
        // A sample that is not a number, or far outside, draws nothing.
        const float y = samples[(size_t) i] * scale + (float) middle;

        if (std::isfinite (y) && std::abs (y) < (float) (1 << 24))
            g.fillRect (i, (int) y, 1, 1);
    }
}
