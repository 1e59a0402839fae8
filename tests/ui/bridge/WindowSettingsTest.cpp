// The settings the main window reads: the two the footer and the patch dialogs read besides the
// layout's, each through its range or its text.

#include "ui/bridge/WindowSettings.h"

#include <gtest/gtest.h>

TEST (WindowSettings, HelpVisitedIsAWholeNumberFromZeroToTwoAndDeveloperAnyTextButZero)
{
    const struct
    {
        const char* helpVisited; // null: absent
        const char* developer;   // null: absent
        int expectedHelpVisited;
        bool expectedDeveloper;
        bool refused;
    } cases[] = {
        { nullptr, nullptr, 0, false, false }, { "2", "0", 2, false, false }, { "1", "1", 1, true, false },
        { "3", "yes", 0, true, true },         { "1.5", "", 0, true, true },  { "abc", " 0", 0, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.helpVisited != nullptr ? c.helpVisited : "absent") + " / "
                      + (c.developer != nullptr ? c.developer : "absent"));
        juce::PropertySet settings;

        if (c.helpVisited != nullptr)
            settings.setValue ("help-visited", c.helpVisited);

        if (c.developer != nullptr)
            settings.setValue ("developer", c.developer);

        juce::StringArray problems;
        const auto read = WindowSettings::read (settings, problems);
        EXPECT_EQ (read.helpVisited, c.expectedHelpVisited);
        EXPECT_EQ (read.developer, c.expectedDeveloper);
        EXPECT_EQ (problems.size(), c.refused ? 1 : 0) << problems.joinIntoString ("\n");
    }
}
