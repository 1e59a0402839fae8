// Where a slot's editor window opens beside the editor windows open: its own place when that hides
// none of them, else to the right, below or to the left of the one opened last (then of the ones
// before it), else at the nearest free place in line with their sides, within the work area, and
// stepped from the last one where the area has no room.

#include "ui/editors/EditorWindowPlacement.h"

#include <gtest/gtest.h>

#include <vector>

TEST (EditorWindowPlacement, AWindowOpensWhereItHidesNoneOfTheOpenOnes)
{
    using R = juce::Rectangle<int>;
    using P = juce::Point<int>;
    constexpr int gap = EditorWindowPlacement::gap;
    constexpr int step = EditorWindowPlacement::cascadeStep;
    const R screen (0, 0, 1280, 1024);

    const struct
    {
        const char* what;
        R wanted;
        std::vector<R> open; // oldest first
        R area;
        P placed;
    } cases[] = {
        { "no window open: its own place", { 102, 140, 300, 200 }, {}, screen, { 102, 140 } },
        { "beside nothing it hides: its own place",
          { 102, 140, 300, 200 },
          { { 600, 140, 300, 200 } },
          screen,
          { 102, 140 } },
        { "on top of the last: to its right",
          { 102, 140, 300, 200 },
          { { 102, 140, 300, 200 } },
          screen,
          { 402 + gap, 140 } },
        { "no room to the right: below",
          { 900, 140, 300, 200 },
          { { 900, 140, 300, 200 } },
          screen,
          { 900, 340 + step } },
        { "to the right and below moved into the area",
          { 700, 700, 500, 300 },
          { { 700, 700, 500, 300 } },
          screen,
          { 700 - 500 - gap, 700 } },
        // Three windows of one remembered place: the third hides neither the first nor the second.
        { "a third window: beside the second, not back on the first",
          { 102, 140, 95, 60 },
          { { 102, 140, 95, 60 }, { 205, 140, 95, 60 } },
          screen,
          { 308, 140 } },
        { "beside the last would hide an older one: below the last",
          { 100, 140, 100, 100 },
          { { 300, 140, 100, 100 }, { 100, 140, 100, 100 } },
          screen,
          { 100, 280 } },
        { "no side of any open window is free: the nearest free place in line with them",
          { 0, 0, 300, 200 },
          { { 0, 0, 300, 200 }, { 308, 0, 300, 200 }, { 0, 240, 300, 200 } },
          { 0, 0, 620, 600 },
          { 308, 240 } },
        { "empty bounds are no windows", { 102, 140, 300, 200 }, { R() }, screen, { 102, 140 } },
        { "no side has room: stepped from the last",
          { 0, 0, 1200, 900 },
          { { 40, 60, 1200, 900 } },
          screen,
          { 80, 100 } },
        { "stepped, yet within the area", { 0, 0, 1280, 1024 }, { { 0, 0, 1280, 1024 } }, screen, { 0, 0 } },
        // A window left almost off the screen opens where the screen shows it whole.
        { "left almost off to the right and below", { 1250, 1000, 300, 200 }, {}, screen, { 980, 824 } },
        { "left almost off to the left and above", { -280, -180, 300, 200 }, {}, screen, { 0, 0 } },
        { "left almost off on a second screen's area",
          { 1270, 40, 300, 200 },
          {},
          R (1280, 0, 1920, 1080),
          { 1280, 40 } },
        { "larger than the area: its top left within it", { -50, -60, 1400, 1100 }, {}, screen, { 0, 0 } },
        { "brought back onto the screen, where it hides the last: below it",
          { 1250, 140, 300, 200 },
          { { 980, 140, 300, 200 } },
          screen,
          { 980, 340 + step } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto placed =
            EditorWindowPlacement::place (c.wanted, juce::Array<R> (c.open.data(), (int) c.open.size()), c.area);
        EXPECT_EQ (placed, c.placed);
        EXPECT_TRUE (c.area.contains (c.wanted.withPosition (placed)) || c.wanted.getWidth() > c.area.getWidth());
    }
}

TEST (EditorWindowPlacement, WindowsOfOnePlaceFillTheScreenApartUntilItHasNoRoom)
{
    // Windows that all remember one place, opened one after another, each placed among the ones
    // open before it: no two overlap while the screen holds them.
    const juce::Rectangle<int> area (0, 0, 1280, 1024);
    const juce::Rectangle<int> wanted (100, 100, 300, 200);
    juce::Array<juce::Rectangle<int>> open;

    for (int n = 0; n < 12; ++n)
    {
        const auto placed = wanted.withPosition (EditorWindowPlacement::place (wanted, open, area));
        EXPECT_TRUE (area.contains (placed)) << n;

        for (const auto& other : open)
            EXPECT_FALSE (placed.intersects (other))
                << "window " << n << " at " << placed.toString() << " over " << other.toString();
        open.add (placed);
    }
}
