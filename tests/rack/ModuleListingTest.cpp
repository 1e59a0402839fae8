// The module listing keeps one line per entry whatever its texts hold: a tab, a line break or a
// backslash in a name shows as "\t", "\n" or "\\", and every line has the heading's columns.

#include "rack/ModuleListing.h"

#include <gtest/gtest.h>

TEST (ModuleListing, EachEntryIsOneLineOfAllColumnsWhateverItsNameHolds)
{
    ModuleCatalogue catalogue;

    for (const auto* name : { "Two\nLines", "Tab\tStop", "Back\\slash", "Carriage\rReturn", "Plain" })
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "SFZ";
        d.fileOrIdentifier = juce::String ("/banks/") + name + ".sfz";
        catalogue.getList (ModuleCatalogue::List::instruments).addType (d);
    }

    juce::StringArray lines;
    lines.addTokens (ModuleListing::makeText (catalogue), "\n", {});
    lines.removeEmptyStrings();

    const auto columns = juce::StringArray::fromTokens (lines[0], "\t", {}).size();
    ASSERT_EQ (lines[1], "instruments (instrument): 5");

    const char* expected[] = { "  Two\\nLines (SFZ)\tSFZ", "  Tab\\tStop (SFZ)\tSFZ", "  Back\\\\slash (SFZ)\tSFZ",
                               "  Carriage\\rReturn (SFZ)\tSFZ", "  Plain (SFZ)\tSFZ" };

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (lines[2 + i].startsWith (expected[i])) << lines[2 + i];
        EXPECT_EQ (juce::StringArray::fromTokens (lines[2 + i], "\t", {}).size(), columns) << lines[2 + i];
    }
}
