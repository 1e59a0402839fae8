#pragma once

// Keeps the keyboard focus where a click put it when the window gets its own focus back only after
// the click. A window manager that focuses a host's window on every click (openbox with jalv.gtk3,
// whose window embeds the editor's) takes the focus from the editor's window as the click begins;
// the editor's window takes it back while handling the click, but JUCE hears of that only after the
// click, and then gives the keyboard focus to the component it remembered when the window lost it,
// away from the list search or script editor the click has just focused. While the window is
// without the keyboard focus, this keeper makes the window remember the component focused after
// each mouse press and release inside the watched component, so the late focus-in returns there.
//
// The watched component forwards focusOfChildComponentChanged() to windowFocusMayHaveChanged(); the
// keeper listens to the mouse events of it and all its children. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class ClickFocusKeeper : private juce::MouseListener
{
public:
    /** Watches `root`, which must outlive the keeper. */
    explicit ClickFocusKeeper (juce::Component& root);
    ~ClickFocusKeeper() override;

    /** Notes that the keyboard focus left or entered the watched component's tree. */
    void windowFocusMayHaveChanged();

private:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void rememberFocusedComponent();

    juce::Component& root;
    bool windowWithoutFocus = false;
    bool rememberingFocus = false;

    JUCE_DECLARE_NON_COPYABLE (ClickFocusKeeper)
};
