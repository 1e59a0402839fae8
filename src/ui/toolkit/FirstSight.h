#pragma once

// Tells once when a component is first on screen: showing, with all its parents, in a window of
// the desktop. A page logs what the user saw through it, never what a host built and dropped
// unseen: a host may make an editor only to ask about it (whether there is one, its size) and
// delete it without ever putting it on the desktop.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class FirstSight : private juce::ComponentMovementWatcher
{
public:
    /** Watches component (which must outlive the watch); seen runs once, the first time the
        component is showing (at once when it already is). */
    FirstSight (juce::Component& component, std::function<void()> seen);
    ~FirstSight() override;

    /** Whether the component has been on screen. */
    bool wasSeen() const noexcept { return seenOnce; }

private:
    std::function<void()> onSeen;
    bool seenOnce = false;

    void check();

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { check(); }
    void componentVisibilityChanged() override { check(); }

    JUCE_DECLARE_NON_COPYABLE (FirstSight)
};
