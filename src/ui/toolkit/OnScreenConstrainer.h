#pragma once

// Keeps a resizable component's window on the screen while the user resizes it: a resize that
// would carry the window's bottom or right edge (left or top edge, when those are dragged) beyond
// the work area of the display it is on stops at that edge, so the resize corner at the window's
// bottom right, and the title bar at its top, stay within reach. A window that already reaches
// beyond an edge (moved there) may shrink but not grow. Whatever the window adds around
// the component (a title bar, a frame the window manager told) is counted. A component not on the
// screen is limited by nothing beyond its own limits. The other rules of a constrainer (its
// minimum and maximum sizes, a fixed aspect ratio) hold as JUCE's ComponentBoundsConstrainer
// applies them.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class OnScreenConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    /** Constrains `component`, which must outlive the constrainer's use. */
    explicit OnScreenConstrainer (juce::Component& component) noexcept;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

    /** The largest size the component may take while its edges that do not move stay where they
        are now, the window kept within the work area; nothing for a component not on the screen. */
    std::optional<juce::Point<int>> findRoom (bool isStretchingTop, bool isStretchingLeft) const;

private:
    juce::Component& component;
};
