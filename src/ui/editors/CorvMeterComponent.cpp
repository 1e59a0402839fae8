/*
 * Samples two values and turns them into bars. update() is the way in: it keeps a new pair in
 * levels, and paint() and getBarBounds() take their levels from that pair alone. A repaint between
 * two updates therefore draws bars of the same length.
 */
#include "ui/editors/CorvMeterComponent.h"

#include "ui/toolkit/SunkenPanel.h"

#include <cmath>

CorvMeterComponent::CorvMeterComponent (UiStyle& styleToUse)
    : CorvComponent (styleToUse)
{
}

CorvMeterComponent::~CorvMeterComponent() = default;

bool CorvMeterComponent::needsRepaint()
{
    return false;
}

void CorvMeterComponent::valuesChanged()
{
}

void CorvMeterComponent::update()
{
    const float a = getValue (0);
    const float b = getValue (1);

    // The comparison is with the levels last kept, so slow drift adds up: steps of 0.04 from 0.50
    // show at 0.58. needsRepaint() is asked only when neither value moved enough.
    if (std::abs (a - levels[0]) <= repaintThreshold && std::abs (b - levels[1]) <= repaintThreshold
        && ! needsRepaint())
        return;

    levels = { a, b };
    valuesChanged();
    repaint();
}

juce::Rectangle<int> CorvMeterComponent::getBarBounds (int channel) const
{
    const float level = juce::jmin (levels[(size_t) channel], 1.0f);

    // The negated test also gives NaN an empty bar.
    if (! (level > 0.0f))
        return {};

    const int w = getWidth();
    const int h = getHeight();
    const int c = juce::jmin (w, h) / cornerDivisor;

    // At 120 by 24 and level 0.5, c is 4 and the bar (4, 1, 56, 22).
    if (w > h)
        return { c, 1, (int) std::floor ((float) (w - 2 * c) * level + 0.5f), h - 2 };

    const int length = (int) std::floor ((float) (h - 2) * level + 0.5f);
    return { 2, h - length, w - 4, length };
}

void CorvMeterComponent::paint (juce::Graphics& g)
{
    const int c = juce::jmin (getWidth(), getHeight()) / cornerDivisor;
    drawSunkenPanel (g, 0, 0, getWidth(), getHeight(), c, true);

    for (int channel = 1; channel >= 0; --channel)
    {
        const auto bar = getBarBounds (channel);

        if (bar.isEmpty())
            continue;

        g.setColour (getColour (channel, levels[(size_t) channel]));
        g.fillRoundedRectangle (bar.toFloat(), (float) c);
    }
}
