/*
 * Polls the player on a timer and plots its latest magnitudes as single pixels. Each tick stores
 * the copy and whether there was one, and paint() works from those two alone, so drawing never
 * asks the player.
 */
#include "ui/editors/FreqResponseComponent.h"

#include "model/RackSlot.h"
#include "ui/editors/Visualization.h"

#include <cmath>

FreqResponseComponent::FreqResponseComponent (UiContext& contextToUse)
    : CorvComponent (contextToUse.getStyle()),
      context (contextToUse)
{
    // paint() fills the whole area, so nothing behind needs drawing.
    setOpaque (true);
    startTimer (tickIntervalMs);
}

FreqResponseComponent::~FreqResponseComponent()
{
    stopTimer();
}

void FreqResponseComponent::tick()
{
    auto& player = context.getPlayer();
    const auto module = context.getRack().getModule (slotIndex (RackSlot::tool));

    if (player.isCapturingResponse() && (module == nullptr || module->getEditorKind() != EditorKind::frequencyResponse))
        player.setCapturingResponse (false);

    measured = player.copyResponse (magnitudes.data(), numBins);
    repaint();
}

void FreqResponseComponent::timerCallback()
{
    tick();
}

void FreqResponseComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colours::black);

    if (! measured)
        return;

    g.setColour (juce::Colour (responseColour));
    for (int i = 0; i < numBins; ++i)
    {
        // At h = 200 a magnitude of 1 rises 20 rows, to y = 179. Testing the range before the cast
        // keeps huge values and NaN from being converted to int.
        const float rise = std::floor ((float) h * magnitudes[(size_t) i] * (float) unitGainShare + 0.5f);
        if (rise > -(float) h && rise <= (float) h) // outside the view (or not a number): clipped
            g.fillRect (i, h - 1 - (int) rise, 1, 1);
    }

    if (w <= 0)
        return;

    g.setColour (juce::Colour (scaleColour));
    g.fillRect (0, h - 1, w, 1);
    g.fillRect (0, (int) ((h - 1) - unitGainShare * h), w, 1);

    // 100 Hz falls on column 19 and 1 kHz on 186; the ticks end just above the zero line.
    for (int f = tickStepHz; f <= lastTickHz; f += tickStepHz)
        g.fillRect ((int) std::floor (f / hzPerPixel + 0.5), h - tickLength - 1, 1, tickLength);
}
