#pragma once

// Where a rack slot's editor window opens: at the place its slot remembers (moved the least way
// that puts the window within the screen's work area, when it was left partly off the screen),
// unless a window opened there would hide one of the editor windows open now. Then beside one of them (to the right of the
// window opened last, else below it with room for its own title bar, else to its left; then beside
// the one opened before it, and so on), and where no such place is free, at the free place nearest
// the remembered one that lines up with an open window's side; always where the whole window stays
// within the screen's work area. The bounds are the windows' outer bounds, their frames included
// where the window manager has told them. Only where the screen has no room for it beside the
// others is the window stepped down and right from the one opened last by cascadeStep, so that its
// title bar and left edge stay in sight.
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

/** The top left at which a window of wanted's size opens: wanted's own, within area, when it
    overlaps none of the open windows (given oldest first), else as the file comment says. */
juce::Point<int> place (juce::Rectangle<int> wanted, const juce::Array<juce::Rectangle<int>>& open,
                        juce::Rectangle<int> area);
} // namespace EditorWindowPlacement
