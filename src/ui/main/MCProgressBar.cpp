#include "ui/main/MCProgressBar.h"

#include <cmath>

MCProgressBar::MCProgressBar()
{
    setInterceptsMouseClicks (false, false);
}

MCProgressBar::~MCProgressBar() = default;

void MCProgressBar::showProgress (float fraction)
{
    // A negative fraction means the server gave no length: the bar stays as it is.
    if (! std::isnan (fraction) && fraction >= 0.0f)
    {
        const auto level = juce::jmin (1.0f, fraction);

        if (std::abs (level - progress) >= minimumStep)
        {
            progress = level;
            updateFilledWidth();
        }
    }

    repaint();
}

void MCProgressBar::resized()
{
    updateFilledWidth();
}

void MCProgressBar::updateFilledWidth()
{
    filledWidth = (int) std::floor ((float) getWidth() * progress + 0.5f);
}

void MCProgressBar::paint (juce::Graphics& g)
{
    g.setColour (barColour);
    g.drawRect (getLocalBounds().toFloat(), outlineThickness);
    g.fillRect (0, 0, filledWidth, getHeight());
}
