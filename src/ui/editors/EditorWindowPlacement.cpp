#include "ui/editors/EditorWindowPlacement.h"

juce::Point<int> EditorWindowPlacement::place (juce::Rectangle<int> wanted, juce::Rectangle<int> last,
                                               juce::Rectangle<int> area)
{
    if (last.isEmpty() || ! wanted.intersects (last))
        return wanted.getPosition();

    // Beside it, at the wanted height (or left edge), moved into the area along the other axis.
    const juce::Rectangle<int> besides[] = {
        wanted.withX (last.getRight() + gap),
        wanted.withY (last.getBottom() + cascadeStep),
        wanted.withX (last.getX() - gap - wanted.getWidth()),
    };

    for (auto beside : besides)
    {
        beside = beside.constrainedWithin (area);

        if (area.contains (beside) && ! beside.intersects (last))
            return beside.getPosition();
    }

    return wanted.withPosition (last.getPosition() + juce::Point<int> (cascadeStep, cascadeStep))
        .constrainedWithin (area)
        .getPosition();
}
