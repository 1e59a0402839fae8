#include "ui/toolkit/ClickFocusKeeper.h"

ClickFocusKeeper::ClickFocusKeeper (juce::Component& rootToWatch)
    : root (rootToWatch)
{
    root.addMouseListener (this, true);
}

ClickFocusKeeper::~ClickFocusKeeper()
{
    root.removeMouseListener (this);
}

void ClickFocusKeeper::windowFocusMayHaveChanged()
{
    // With no component focused at all, the window has lost the keyboard focus (or the focused
    // component went away, for which the next click's remembering is harmless).
    if (juce::Component::getCurrentlyFocusedComponent() == nullptr)
        windowWithoutFocus = true;
}

void ClickFocusKeeper::mouseDown (const juce::MouseEvent&)
{
    if (windowWithoutFocus)
        rememberFocusedComponent();
}

void ClickFocusKeeper::mouseUp (const juce::MouseEvent&)
{
    if (! windowWithoutFocus)
        return;

    rememberFocusedComponent();

    // The window's focus-in comes before or just after the release; either way it now returns to
    // the component this click chose.
    windowWithoutFocus = false;
}

void ClickFocusKeeper::rememberFocusedComponent()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* peer = root.getPeer();

    if (rememberingFocus || focused == nullptr || peer == nullptr || ! (focused == &root || root.isParentOf (focused)))
        return;

    const juce::ScopedValueSetter<bool> remembering (rememberingFocus, true);
    const juce::Component::SafePointer<juce::Component> chosen (focused);

    // The window remembers the focused component when it hears of a focus loss; told of one now, it
    // remembers this one, which then takes the keyboard focus again at once.
    peer->handleFocusLoss();

    if (chosen != nullptr && chosen->isShowing())
        chosen->grabKeyboardFocus();
}
