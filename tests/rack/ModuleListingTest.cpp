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

TEST (ModuleListing, EachEntryNamesTheSlotsWhoseListsOfferIt)
{
    // An entry that belongs to one slot only names that slot alone, though its list serves more.
    ModuleCatalogue catalogue;
    const struct
    {
        ModuleCatalogue::List list;
        const char* name;
        const char* offeredIn;
    } cases[] = {
        { ModuleCatalogue::List::effects, "Tube Amp",
          "instrument-effect, stomp-effect, amp, amp-effect, master-effect" },
        { ModuleCatalogue::List::effects, "Varu Dorezizoz", "stomp-effect" },
        { ModuleCatalogue::List::effects, "Duzu Razedava ZA", "stomp-effect" },
        { ModuleCatalogue::List::effects, "Direct", "amp" },
        { ModuleCatalogue::List::midiMachines, "Bassline only", "midimachine1" },
        { ModuleCatalogue::List::midiMachines, "Bassline", "midimachine1, midimachine2, midimachine3, midimachine4" },
    };

    for (const auto& c : cases)
    {
        juce::PluginDescription d;
        d.name = c.name;
        d.pluginFormatName = "Built-in";
        d.fileOrIdentifier = c.name;
        catalogue.getList (c.list).addType (d);
    }

    const auto text = ModuleListing::makeText (catalogue);

    for (const auto& c : cases)
    {
        const auto line = text.fromFirstOccurrenceOf (juce::String ("\n  ") + c.name + "\t", false, false)
                              .upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_EQ (line.fromLastOccurrenceOf ("\t", false, false), c.offeredIn) << c.name;
    }
}
