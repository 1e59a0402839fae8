/*
 * Shows one message over its parent until a deadline: showMessage() sets hideAt and starts the
 * timer, and timerCallback() asks the clock before hiding, so a timer that fires early does not
 * cut the message short.
 */
#include "ui/main/MessageOverlay.h"

#include "ui/toolkit/UiStyle.h"

#include <cmath>

MessageOverlay::MessageOverlay (UiStyle& styleToUse, Clock clockToUse)
    : style (styleToUse),
      clock (std::move (clockToUse))
{
    setVisible (false);
}

MessageOverlay::~MessageOverlay() = default;

void MessageOverlay::showMessage (const juce::String& message)
{
    text = message;
    hideAt = clock() + showMs;
    stopTimer();
    startTimer (showMs);
    setVisible (true);
    toFront (false);
    fitToParent();
    repaint();
}

void MessageOverlay::parentHierarchyChanged()
{
    fitToParent();
}

void MessageOverlay::fitToParent()
{
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
}

void MessageOverlay::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int band = h / 8;

    g.fillAll (juce::Colour (shadeColour));
    g.setFont (style.optima.withHeight ((float) band));
    g.setColour (juce::Colours::white);
    g.drawText (text, 0, (h - band) / 2, w, band, juce::Justification::centred, false);
}

void MessageOverlay::timerCallback()
{
    const double left = hideAt - clock();

    if (left > 0.0)
    {
        // Rounded up, since a remainder of 0.3 ms would otherwise truncate to 0; the timer then
        // runs for 1 ms and the clock is asked again.
        startTimer (juce::jmax (1, (int) std::ceil (left)));
        return;
    }

    stopTimer();
    setVisible (false);
}
