#pragma once

// A context of fakes with the program's palette and a main window of rows 26 high that records
// its dialogs and info boxes, for the tests of the tracking, tuning, articulation and velocity
// sections, which are built directly (no control panel). applied() counts what the control store
// applied to a control.
//
// Message thread only (the test's thread).

#include "support/FakeMainWindow.h"
#include "support/UiContextFixture.h"
#include "ui/toolkit/CorvList.h"

#include <memory>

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

    /** A section of the column's width, built from the window and the context (and the edition). */
    template <typename Section, typename... Arguments>
    std::unique_ptr<Section> makeSection (Arguments... arguments)
    {
        auto section = std::make_unique<Section> (main, context, arguments...);
        section->setBounds (0, 0, columnWidth, 112);
        return section;
    }

    /** The text the list's face shows. */
    static juce::String shown (const CorvList& list) { return list.getDisplayedText(); }

    FakeMainWindow main { style, 1000, 663, unit };
};
} // namespace fixtures
