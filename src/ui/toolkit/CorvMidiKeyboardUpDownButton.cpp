/*
 * Draws an arrow in the keyboard's own colours and passes a click on to the owner's stepOctave(),
 * which does the scrolling. The button keeps no scroll state; it reads colours and orientation
 * from the owner at each paint.
 */
#include "ui/toolkit/CorvMidiKeyboardUpDownButton.h"

#include "ui/toolkit/CorvMidiKeyboardComponent.h"

namespace
{
constexpr float upDownArrowInset = 0.25f; // the arrow leaves a quarter of the button free on each side
constexpr float upDownPressedDarkening = 0.3f;
} // namespace

CorvMidiKeyboardUpDownButton::CorvMidiKeyboardUpDownButton (CorvMidiKeyboardComponent& ownerToUse, Direction way)
    : juce::Button ({}),
      owner (ownerToUse),
      direction (way)
{
    // Keeps a click from giving the button the keyboard focus.
    setWantsKeyboardFocus (false);
}

void CorvMidiKeyboardUpDownButton::clicked()
{
    owner.stepOctave (direction == Direction::up);
}

void CorvMidiKeyboardUpDownButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    const auto background = owner.findColour (juce::MidiKeyboardComponent::upDownButtonBackgroundColourId);
    auto arrow = owner.findColour (juce::MidiKeyboardComponent::upDownButtonArrowColourId);

    // Pressed wins over hovered; an idle arrow is dimmed to 60 percent of its opacity.
    if (isButtonDown)
        arrow = arrow.darker (upDownPressedDarkening);
    else if (! isMouseOverButton)
        arrow = arrow.withMultipliedAlpha (0.6f);

    g.fillAll (background);

    // Pointing down the keys, along the keyboard's length (right for up on a horizontal one).
    const auto orientation = owner.getOrientation();
    // Angles are fractions of a clockwise turn from pointing right. Up when facing left is 0.25,
    // pointing down, where the higher notes lie; facing right it is -0.25, pointing up.
    float angle = direction == Direction::up ? 0.0f : 0.5f;

    if (orientation == CorvMidiKeyboardComponent::Orientation::verticalFacingLeft)
        angle += 0.25f;
    else if (orientation == CorvMidiKeyboardComponent::Orientation::verticalFacingRight)
        angle -= 0.25f;

    juce::Path path;
    path.addTriangle (0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f);
    path.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi * angle, 0.5f, 0.5f));

    const auto area = getLocalBounds().toFloat().reduced ((float) getWidth() * upDownArrowInset,
                                                          (float) getHeight() * upDownArrowInset);
    g.setColour (arrow);
    // The unit-sized triangle is scaled to fit the area with its proportions kept.
    g.fillPath (path, path.getTransformToScaleToFit (area, true));
}
