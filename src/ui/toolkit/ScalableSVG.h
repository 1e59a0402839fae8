#pragma once

// A component that shows one drawable, stretched onto an area that its owner sizes by width.
// It lets mouse clicks through to what lies below it. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ScalableSVG : public juce::Component
{
public:
    /** Takes ownership of a non-null drawable and sizes itself to the drawable's own bounds. */
    explicit ScalableSVG (std::unique_ptr<juce::Drawable> drawableToShow);

    /** Scales the drawable to this width, keeping its aspect ratio, and resizes to fit it. */
    void setDisplayWidth (float width);

    void paint (juce::Graphics& g) override;

    juce::Rectangle<float> getArea() const noexcept { return area; }

private:
    std::unique_ptr<juce::Drawable> drawable;
    juce::Rectangle<float> area;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalableSVG)
};
