#pragma once

// Where a rack slot's editor window opens: at the place its slot remembers, unless a window opened
// there would hide the editor window opened last. Then beside that one (to its right, else below
// it with room for its own title bar, else to its left), where the whole window stays within the
// screen's work area (the bounds are the windows' contents, without the frames); and where no
// side has room, stepped down and right from it by cascadeStep, so that its title bar and left
// edge stay in sight.
//
// Pure function of its arguments; any thread.

#include <juce_graphics/juce_graphics.h>

namespace EditorWindowPlacement
{
/** The space left between two windows placed side by side. */
inline constexpr int gap = 8;

/** How far a window placed over the last one is stepped from it, in each direction, and the room
    left above one placed below it: more than a title bar's height. */
inline constexpr int cascadeStep = 40;

/** The top left at which a window of wanted's size opens: wanted's own when it does not overlap
    last (or last is empty), else as the file comment says, within area. */
juce::Point<int> place (juce::Rectangle<int> wanted, juce::Rectangle<int> last, juce::Rectangle<int> area);
} // namespace EditorWindowPlacement
