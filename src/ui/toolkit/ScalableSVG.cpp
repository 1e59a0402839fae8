/*
 * Stretches an owned drawable over a float area, taken at first from the drawable's bounds and
 * later recomputed by setDisplayWidth().
 */
#include "ui/toolkit/ScalableSVG.h"

ScalableSVG::ScalableSVG (std::unique_ptr<juce::Drawable> drawableToShow)
    : drawable (std::move (drawableToShow))
{
    jassert (drawable != nullptr);

    area = drawable->getDrawableBounds();
    setSize ((int) area.getWidth(), (int) area.getHeight());
    setInterceptsMouseClicks (false, false);
    setVisible (true);
}

void ScalableSVG::setDisplayWidth (float width)
{
    const auto bounds = drawable->getDrawableBounds();
    // Bounds of 300 by 100 shown at width 50 give height 17; bounds without width give 0 instead
    // of dividing by zero.
    const auto height =
        bounds.getWidth() > 0.0f ? (float) juce::roundToInt (width * (bounds.getHeight() / bounds.getWidth())) : 0.0f;

    area = { 0.0f, 0.0f, width, height };
    setSize ((int) width, (int) height);
}

void ScalableSVG::paint (juce::Graphics& g)
{
    drawable->drawWithin (g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
}
