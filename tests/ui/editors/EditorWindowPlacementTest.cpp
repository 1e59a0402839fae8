// Where a slot's editor window opens beside the editor window opened last: its own place when
// that hides nothing, else to the right, below or to the left of the last one, within the work
// area, and stepped from it where no side has room.

#include "ui/editors/EditorWindowPlacement.h"

#include <gtest/gtest.h>

TEST (EditorWindowPlacement, AWindowThatWouldHideTheLastOneOpensBesideIt)
{
    using R = juce::Rectangle<int>;
    using P = juce::Point<int>;
    constexpr int gap = EditorWindowPlacement::gap;
    constexpr int step = EditorWindowPlacement::cascadeStep;
    const R screen (0, 0, 1280, 1024);

    const struct
    {
        const char* what;
        R wanted, last, area;
        P placed;
    } cases[] = {
        { "no window open: its own place", { 102, 140, 300, 200 }, {}, screen, { 102, 140 } },
        { "beside nothing it hides: its own place",
          { 102, 140, 300, 200 },
          { 600, 140, 300, 200 },
          screen,
          { 102, 140 } },
        { "on top of the last: to its right",
          { 102, 140, 300, 200 },
          { 102, 140, 300, 200 },
          screen,
          { 402 + gap, 140 } },
        { "no room to the right: below", { 900, 140, 300, 200 }, { 900, 140, 300, 200 }, screen, { 900, 340 + step } },
        { "to the right and below moved into the area",
          { 700, 700, 500, 300 },
          { 700, 700, 500, 300 },
          screen,
          { 700 - 500 - gap, 700 } },
        { "no side has room: stepped from it", { 0, 0, 1200, 900 }, { 40, 60, 1200, 900 }, screen, { 80, 100 } },
        { "stepped, yet within the area", { 0, 0, 1280, 1024 }, { 0, 0, 1280, 1024 }, screen, { 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed = EditorWindowPlacement::place (c.wanted, c.last, c.area);
        EXPECT_EQ (placed, c.placed);
        EXPECT_TRUE (c.area.contains (c.wanted.withPosition (placed)) || c.wanted.getWidth() > c.area.getWidth());
    }
}
