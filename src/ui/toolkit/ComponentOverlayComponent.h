#pragma once

// The shade with a hole: four shades (top, left, right, bottom) around a rectangle that stays
// untouched, so that the part of the page a help page explains stands out. Clicks on the shade are
// swallowed; clicks in the hole pass through to the page beneath, whose controls keep working.
//
// Message thread only.

#include "ui/toolkit/OverlayComponent.h"

#include <memory>

class ComponentOverlayComponent : public juce::Component
{
public:
    /** The hole is in the overlay's own coordinates; the shades take the given colour. */
    explicit ComponentOverlayComponent (juce::Rectangle<int> holeArea,
                                        juce::Colour colour = juce::Colour (OverlayComponent::shadeColour));
    ~ComponentOverlayComponent() override;

    /** The shades around the hole: top and bottom span the whole width, left and right the hole's
        height. */
    void resized() override;

    juce::Rectangle<int> getHole() const noexcept { return hole; }

private:
    std::unique_ptr<OverlayComponent> top, left, right, bottom;
    const juce::Rectangle<int> hole;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentOverlayComponent)
};
