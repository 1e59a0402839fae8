// The rack slots' module lists: the entries each slot offers (the empty entry, the help entry, the
// slot's catalogue list with its one-slot entries and display names), the face for a module no list
// holds, the loader's error in an "Error" box, the face colour by slot group and load, "None"
// emptying the slot, and a "Where to get more" entry that opens the maker's page and keeps the
// slot's module.

#include "ui/editors/CorvPluginList.h"

#include "support/UiContextFixture.h"
#include "ui/toolkit/SectionComponent.h"

#include <gtest/gtest.h>

namespace
{
// Builds the drop-down list of one rack slot from a small catalogue and checks its entries, its
// face and what choosing an entry does. SetUp fills the catalogue first; make() then creates the
// list for a slot and refreshes it, so a module meant to be in the slot is put there before.
// Choosing an entry with true as second argument runs the list's action, which reaches the fake
// rack, the launcher or the main window's record of boxes; refresh() then brings the face in line
// with the slot.
juce::PluginDescription describe (const juce::String& name, const juce::String& format = "Built-in",
                                  const juce::String& identifier = {})
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = format;
    // An empty identifier becomes one made from the name, so "Hall" gets "builtin:Hall" and
    // built-ins with different names keep distinct identifiers.
    description.fileOrIdentifier = identifier.isEmpty() ? "builtin:" + name : identifier;
    return description;
}

// Keeps the list's order, so a position found in the result serves as index for setSelectedIndex;
// indexOf gives -1 for a name that is absent.
juce::StringArray itemNames (const CorvList& list)
{
    juce::StringArray names;
    for (int i = 0; i < list.getNumItems(); ++i)
        names.add (list.getItem (i).name);
    return names;
}
} // namespace

class CorvPluginListTest : public fixtures::UiContextFixture
{
protected:
    using List = ModuleCatalogue::List;

    void SetUp() override
    {
        style.fillPalette();
        auto& catalogue = fakes.catalogue;
        // Offered in slot 0 but not in slot 3, whereas the next entry appears in both.
        catalogue.getList (List::midiMachines).addType (describe ("Bassline only", "MidiMachine", "bass"));
        catalogue.getList (List::midiMachines).addType (describe ("Arpeggiator", "MidiMachine", "arp"));
        // Some of these names are filtered by slot: "Direct" appears in slot 8 but not in 6 or 7,
        // "Varu Dorezizoz" in 7 but not in 6, "Duzu Razedava ZA" in 7 but not in 8.
        catalogue.getList (List::effects).addType (describe ("Direct"));
        catalogue.getList (List::effects).addType (describe ("Varu Dorezizoz"));
        catalogue.getList (List::effects).addType (describe ("Duzu Razedava ZA"));
        catalogue.getList (List::effects).addType (describe ("Chorus"));
        catalogue.getList (List::effects).addType (describe ("Foo", "VST3", "/plugins/Foo.vst3"));
        catalogue.getList (List::cabinets).addType (describe ("Cabinet 1", "Built-in", "1_1801053456648607582"));
        catalogue.getList (List::instruments).addType (describe ("Piano"));
        catalogue.getList (List::tools).addType (describe ("Tuner"));
        catalogue.getList (List::reverbs).addType (describe ("Hall"));
    }

    // Adds the list to the shared section and gives it a size of 151 by 26, whose middle is the
    // (75, 13) sampled below. Slot 4 alone passes false, and it is the slot expected to have no
    // help entry.
    CorvPluginList& make (int slot)
    {
        auto* list = addPluginList (section, main, context, "Select", slot, nullptr, nullptr, slot != 4, "tip");
        list->setBounds (0, 0, 151, 26);
        list->refresh();
        return *list;
    }

    void put (int slot, const juce::String& name)
    {
        fakes.rack.put (slot, new fixtures::NamedModule (name, EditorKind::none));
    }

    fixtures::RecordingMainWindow main { style };
    // Declared after the main window, so it is destroyed before it; the lists added to it were
    // given that window.
    SectionComponent section { style, juce::Colours::grey, "Section", juce::Colours::black, 0.75f };
};

TEST_F (CorvPluginListTest, EachSlotListsItsEmptyEntryHelpEntryAndOwnModules)
{
    const struct
    {
        int slot;
        const char* first;
        const char* help; // empty: no help entry
        juce::StringArray has, hasNot;
    } cases[] = {
        { 0, "None", "Create custom MIDI effects...", { "Bassline only", "Arpeggiator" }, {} },
        { 3, "None", "Create custom MIDI effects...", { "Arpeggiator" }, { "Bassline only" } },
        { 4, "None", "", { "Tuner" }, {} },
        { 5, "No Instrument", "Where to get more Instruments ?", { "Piano" }, {} },
        { 6, "None", "Where to get more Effects ?", { "Chorus", "Foo (VST3)" }, { "Direct", "Varu Dorezizoz" } },
        { 7, "None", "Where to get more Effects ?", { "Varu Dorezizoz", "Duzu Razedava ZA" }, { "Direct" } },
        { 8, "None", "Where to get more Amps ?", { "Direct", "Chorus" }, { "Duzu Razedava ZA" } },
        { 10, "None", "Where to get more Amp Cabinets ?", { "Cabinet 1 (1_1801053456648607582)" }, {} },
        { 12, "None", "Where to get more Cabinets ?", { "Cabinet 1 (1_1801053456648607582)" }, {} },
        { 13, "None", "Where to get more Reverbs ?", { "Hall" }, {} },
    };

    for (const auto& c : cases)
    {
        auto& list = make (c.slot);
        const auto names = itemNames (list);
        // Entry 1 is read below in either branch, so a shorter list has to stop the test here.
        ASSERT_GE (list.getNumItems(), 2) << c.slot;
        EXPECT_EQ (list.getItem (0).name, c.first) << c.slot;
        EXPECT_EQ (list.getItem (0).id, 1) << c.slot;
        EXPECT_EQ (list.getSelectedIndex(), 0) << c.slot;
        EXPECT_EQ (list.getDisplayedText(), c.first) << c.slot;

        if (juce::String (c.help).isNotEmpty())
        {
            EXPECT_EQ (list.getItem (1).name, c.help) << c.slot;
            EXPECT_EQ (list.getItem (1).id, 2) << c.slot;
        }
        else
        {
            EXPECT_FALSE (names.joinIntoString ("|").contains ("Where to get")) << c.slot;
            EXPECT_EQ (list.getItem (1).name, "Tuner") << "the tool list starts its modules at id 2";
        }

        // Ids follow the position without a gap, id = index + 1: with a help entry the modules
        // start at 3, without one at 2.
        for (int i = 0; i < list.getNumItems(); ++i)
            EXPECT_EQ (list.getItem (i).id, i + 1) << c.slot;
        for (const auto& name : c.has)
            EXPECT_TRUE (names.contains (name)) << c.slot << " " << name;
        for (const auto& name : c.hasNot)
            EXPECT_FALSE (names.contains (name)) << c.slot << " " << name;
    }
}

TEST_F (CorvPluginListTest, TheFaceShowsTheSlotsModuleSelectedOrByNameAlone)
{
    fakes.rack.makeLoaded = [] (const juce::String&) {
        return VSTHostProcessor::Ptr (new fixtures::NamedModule ("ignored", EditorKind::none));
    };

    auto& cabinet = make (10);
    const int cabinetIndex = itemNames (cabinet).indexOf ("Cabinet 1 (1_1801053456648607582)");
    ASSERT_GT (cabinetIndex, 0);
    cabinet.setSelectedIndex (cabinetIndex, false);
    // Only the face drops the bracketed part; the item keeps the full name, which is what the
    // index was found by.
    EXPECT_EQ (cabinet.getDisplayedText(), "Cabinet 1") << "the numeric suffix is hidden";

    put (0, "Arpeggiator");
    auto& machine = make (0);
    EXPECT_EQ (machine.getItem (machine.getSelectedIndex()).name, "Arpeggiator");

    put (6, "Gone Plug-in");
    auto& effect = make (6);
    EXPECT_EQ (effect.getSelectedIndex(), -1) << "a module no list holds selects nothing";
    EXPECT_EQ (effect.getDisplayedText(), "Gone Plug-in");
}

TEST_F (CorvPluginListTest, AFailedLoadShowsTheLoadersTextInAnErrorBox)
{
    fakes.rack.loadError = "Plugin could not be loaded";
    auto& list = make (6);
    // Passing true makes the choice act like the user's: the load is tried, recorded as slot 6
    // with "Chorus", and its error text goes to the main window.
    list.setSelectedIndex (itemNames (list).indexOf ("Chorus"), true);

    ASSERT_FALSE (fakes.rack.loads.empty());
    EXPECT_EQ (fakes.rack.loads.front(), std::make_pair (6, juce::String ("Chorus")));
    EXPECT_EQ (main.infoBoxes, juce::StringArray ("Error: Plugin could not be loaded"));
}

TEST_F (CorvPluginListTest, TheFaceIsPlainForAnEmptySlotAndTheShadedGroupColourWhenLoaded)
{
    auto& list = make (0);
    const juce::Point<int> centre { 75, 13 };
    auto picture = fixtures::snapshot (list, "plugin-list-empty");
    EXPECT_TRUE (fixtures::pixelIs (picture, centre, juce::Colour (CorvList::plainFaceColour), 8));

    list.setSelectedIndex (itemNames (list).indexOf ("Arpeggiator"), true);
    ASSERT_NE (fakes.rack.getModule (0), nullptr);
    list.refresh();
    const auto loaded = juce::Colour (0xffea8c55).darker (style.shade);
    EXPECT_EQ (list.getFaceColour(), loaded);
    fixtures::snapshot (list, "plugin-list-loaded");
    // With text, the sampled pixel could fall on a letter; without it the comparison can use a
    // tolerance of 2 instead of 8.
    list.setDisplayedText ({}); // the face's centre without its text
    picture = fixtures::snapshot (list, "plugin-list-loaded-face");
    EXPECT_TRUE (fixtures::pixelIs (picture, centre, loaded, 2));

    list.setSelectedIndex (0, true);
    EXPECT_EQ (fakes.rack.getModule (0), nullptr) << "\"None\" empties the slot";
    list.refresh();
    // A default colour stands for no colour of the list's own, as on an empty slot.
    EXPECT_EQ (list.getFaceColour(), juce::Colour());
    EXPECT_EQ (list.getDisplayedText(), "None");
}

TEST_F (CorvPluginListTest, AWhereToGetMoreEntryOpensTheMakersPageAndKeepsTheModule)
{
    put (13, "Hall");
    auto& list = make (13);
    // Kept as a bare address for comparison: the same pointer with no recorded load shows that the
    // module was not replaced by another of the same name.
    auto* before = fakes.rack.getModule (13).get();
    ASSERT_NE (before, nullptr);

    list.setSelectedIndex (1, true); // "Where to get more Reverbs ?"

    EXPECT_EQ (fakes.rack.getModule (13).get(), before) << "the slot keeps its module and its settings";
    EXPECT_TRUE (fakes.rack.loads.empty());
    EXPECT_EQ (fakes.launcher.webPages, juce::StringArray ("https://www.pelvanore.com/plugins"));
    EXPECT_EQ (list.getDisplayedText(), "Hall") << "the list shows the module again";
    EXPECT_TRUE (main.infoBoxes.isEmpty());
}
