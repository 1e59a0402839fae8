/*
 * Frames a fixed rectangle with four shades that meet at its edges without overlapping, laid out
 * anew on each resize.
 */
#include "ui/toolkit/ComponentOverlayComponent.h"

ComponentOverlayComponent::ComponentOverlayComponent (juce::Rectangle<int> holeArea, juce::Colour colour)
    : top (std::make_unique<OverlayComponent> (colour)),
      left (std::make_unique<OverlayComponent> (colour)),
      right (std::make_unique<OverlayComponent> (colour)),
      bottom (std::make_unique<OverlayComponent> (colour)),
      hole (holeArea)
{
    // The overlay itself takes no clicks but its children do, which is what leaves the hole open.
    setInterceptsMouseClicks (false, true);

    for (auto* shade : { top.get(), left.get(), right.get(), bottom.get() })
        addAndMakeVisible (*shade);
}

ComponentOverlayComponent::~ComponentOverlayComponent() = default;

void ComponentOverlayComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int holeBottom = hole.getBottom();

    // Example: 400 x 300 with the hole (100, 50, 80, 40) gives bottom (0, 90, 400, 210) and right
    // (180, 50, 220, 40).
    top->setBounds (0, 0, w, hole.getY());
    bottom->setBounds (0, holeBottom, w, h - holeBottom);
    left->setBounds (0, hole.getY(), hole.getX(), hole.getHeight());
    right->setBounds (hole.getRight(), hole.getY(), w - hole.getRight(), hole.getHeight());
}
