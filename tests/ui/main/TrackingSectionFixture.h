#pragma once

// A context of fakes with the program's palette and a main window of rows 26 high that records
// its dialogs and info boxes, for the tests of the tracking, tuning, articulation and velocity
// sections, which are built directly (no control panel). applied() counts what the control store
// applied to a control.
//
// Message thread only (the test's thread).

#include "support/FakeMainWindow.h"
#include "support/UiContextFixture.h"

namespace fixtures
{
class TrackingSectionFixture : public UiContextFixture
{
protected:
    static constexpr int unit = 26;
    static constexpr int columnWidth = 245;

    void SetUp() override { style.fillPalette(); }

    /** How often the store applied a value to the control. */
    int applied (int id) const
    {
        int count = 0;
        for (const auto& [appliedId, value] : fakes.applier.applied)
            count += appliedId == id ? 1 : 0;
        return count;
    }

    /** The text the list's face shows. */
    static juce::String shown (const CorvList& list) { return list.getDisplayedText(); }

    FakeMainWindow main { style, 1000, 663, unit };
};
} // namespace fixtures
