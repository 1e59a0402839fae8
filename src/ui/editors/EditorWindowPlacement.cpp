#include "ui/editors/EditorWindowPlacement.h"

#include <optional>

namespace
{
using Rect = juce::Rectangle<int>;

bool hidesAny (Rect bounds, const juce::Array<Rect>& open)
{
    for (const auto& window : open)
        if (bounds.intersects (window))
            return true;

    return false;
}

/** The bounds moved the least way that puts them within the area; a window larger than the area
    keeps its top left corner (its title bar) within it. */
Rect keptWithin (Rect bounds, Rect area)
{
    if (area.isEmpty())
        return bounds;

    const auto x =
        juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - bounds.getWidth()), bounds.getX());
    const auto y =
        juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - bounds.getHeight()), bounds.getY());
    return bounds.withPosition (x, y);
}

/** The bounds moved into the area along the axis where they stick out; nothing when they do not
    fit there or then hide an open window. */
std::optional<Rect> freePlace (Rect bounds, const juce::Array<Rect>& open, Rect area)
{
    bounds = bounds.constrainedWithin (area);

    if (! area.contains (bounds) || hidesAny (bounds, open))
        return std::nullopt;

    return bounds;
}
} // namespace

juce::Point<int> EditorWindowPlacement::place (Rect wanted, const juce::Array<Rect>& openWindows, Rect area)
{
    // A place the window was left at partly off the screen: the nearest one the screen shows whole.
    wanted = keptWithin (wanted, area);

    juce::Array<Rect> open;

    for (const auto& window : openWindows)
        if (! window.isEmpty())
            open.add (window);

    if (! hidesAny (wanted, open))
        return wanted.getPosition();

    // Beside an open window, at the wanted height (or left edge): the one opened last first.
    for (int i = open.size(); --i >= 0;)
    {
        const auto window = open.getReference (i);
        const Rect besides[] = {
            wanted.withX (window.getRight() + gap),
            wanted.withY (window.getBottom() + cascadeStep),
            wanted.withX (window.getX() - gap - wanted.getWidth()),
        };

        for (const auto& beside : besides)
            if (const auto free = freePlace (beside, open, area))
                return free->getPosition();
    }

    // The free place nearest the wanted one among those in line with the open windows' sides and
    // the area's edges.
    juce::Array<int> xs { wanted.getX(), area.getX(), area.getRight() - wanted.getWidth() };
    juce::Array<int> ys { wanted.getY(), area.getY(), area.getBottom() - wanted.getHeight() };

    for (const auto& window : open)
    {
        xs.addArray ({ window.getX(), window.getRight() + gap, window.getX() - gap - wanted.getWidth() });
        ys.addArray (
            { window.getY(), window.getBottom() + cascadeStep, window.getY() - cascadeStep - wanted.getHeight() });
    }

    std::optional<Rect> nearest;
    juce::int64 nearestDistance = 0;

    for (const auto x : xs)
    {
        for (const auto y : ys)
        {
            const auto free = freePlace (wanted.withPosition (x, y), open, area);

            if (! free.has_value())
                continue;

            const auto dx = (juce::int64) (free->getX() - wanted.getX());
            const auto dy = (juce::int64) (free->getY() - wanted.getY());
            const auto distance = dx * dx + dy * dy;

            if (! nearest.has_value() || distance < nearestDistance)
            {
                nearest = free;
                nearestDistance = distance;
            }
        }
    }

    if (nearest.has_value())
        return nearest->getPosition();

    // No room beside the others: stepped from the window opened last.
    return wanted.withPosition (open.getLast().getPosition() + juce::Point<int> (cascadeStep, cascadeStep))
        .constrainedWithin (area)
        .getPosition();
}
