#include "ui/toolkit/OnScreenConstrainer.h"

OnScreenConstrainer::OnScreenConstrainer (juce::Component& componentToConstrain) noexcept
    : component (componentToConstrain)
{
}

std::optional<juce::Point<int>> OnScreenConstrainer::findRoom (bool isStretchingTop, bool isStretchingLeft) const
{
    auto* window = component.getTopLevelComponent();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;

    if (peer == nullptr || ! component.isShowing())
        return std::nullopt;

    const auto frame = peer->getFrameSizeIfPresent();
    const auto inner = component.getScreenBounds();
    const auto outer = (frame ? *frame : juce::BorderSize<int>()).addedTo (window->getScreenBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (inner);

    if (display == nullptr)
        return std::nullopt;

    const auto area = display->userArea;

    // What the window adds on each side of the component.
    const int above = inner.getY() - outer.getY();
    const int below = outer.getBottom() - inner.getBottom();
    const int before = inner.getX() - outer.getX();
    const int after = outer.getRight() - inner.getRight();

    // A dragged top or left edge moves that edge, and the opposite one stays: the room lies
    // between the area's edge and the one that stays. The whole window never outgrows the area,
    // also where it stands partly beyond it.
    const int width =
        isStretchingLeft ? inner.getRight() - (area.getX() + before) : area.getRight() - after - inner.getX();
    const int height =
        isStretchingTop ? inner.getBottom() - (area.getY() + above) : area.getBottom() - below - inner.getY();
    return juce::Point<int> (juce::jmin (width, area.getWidth() - before - after),
                             juce::jmin (height, area.getHeight() - above - below));
}

void OnScreenConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                       const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                       bool isStretchingBottom, bool isStretchingRight)
{
    const int maxWidth = getMaximumWidth();
    const int maxHeight = getMaximumHeight();

    // Only a resize meets the screen's edges; a move is left as it is. A window that already
    // reaches beyond an edge may shrink, not grow.
    const bool resizing = isStretchingTop || isStretchingLeft || isStretchingBottom || isStretchingRight;

    if (const auto room = resizing ? findRoom (isStretchingTop, isStretchingLeft) : std::nullopt)
        setMaximumSize (juce::jlimit (getMinimumWidth(), maxWidth, juce::jmax (room->x, component.getWidth())),
                        juce::jlimit (getMinimumHeight(), maxHeight, juce::jmax (room->y, component.getHeight())));

    ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                             isStretchingBottom, isStretchingRight);
    setMaximumSize (maxWidth, maxHeight);
}
