// The "MIDI Machines" section: four "MIDI FX" rows on the section grid, each list named, with its
// tooltip and for its own slot, and the panel's refresh showing each slot's machine.

#include "ui/main/MIDIMachineComponent.h"

#include "support/UiContextFixture.h"
#include "ui/editors/CorvPluginList.h"

#include <gtest/gtest.h>

class MIDIMachineComponentTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        style.unitSize = 26;
        juce::PluginDescription arpeggiator;
        arpeggiator.name = "Arpeggiator";
        arpeggiator.pluginFormatName = "MidiMachine";
        fakes.catalogue.getList (ModuleCatalogue::List::midiMachines).addType (arpeggiator);
    }

    fixtures::RecordingMainWindow main { style };
};

TEST_F (MIDIMachineComponentTest, FourMidiFxRowsLieOnTheSectionGridWithTheirTooltips)
{
    MIDIMachineComponent section (main, context);
    section.setSize (245, 141);
    EXPECT_EQ (section.getName(), "MIDI Machines");
    EXPECT_EQ (section.getNumRows(), 4);
    fixtures::snapshot (section, "midi-machines");

    const char* tooltips[] = {
        "Select a Midi Machine processor. This will process the midi output of your guitar.",
        "Select a Midi Machine processor. This will process the output of Midi Machine 1.",
        "Select a Midi Machine processor. This will process the output of Midi Machine 2.",
        "Select a Midi Machine processor. This will process the output of Midi Machine 3.",
    };

    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (section.getLabel (k).getText(), "MIDI FX");
        EXPECT_EQ (section.getLabel (k).getBounds(), juce::Rectangle<int> (28, 6 + 30 * k, 54, 26)) << k;
        auto& list = section.getList (k);
        EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (88, 6 + 30 * k, 151, 26)) << k;
        EXPECT_EQ (list.getTooltip(), tooltips[k]);
        EXPECT_EQ (list.getName(), "Select MIDI Machine");
        EXPECT_EQ (list.getRackSlot(), k);
        EXPECT_EQ (list.getItem (1).name, "Create custom MIDI effects...");
        EXPECT_EQ (list.getDisplayedText(), "None");
    }

    fakes.rack.put (2, new fixtures::NamedModule ("Arpeggiator", EditorKind::none));
    section.refreshSection (true);
    EXPECT_EQ (section.getList (2).getDisplayedText(), "Arpeggiator");
    EXPECT_EQ (section.getList (2).getFaceColour(), style.shaded (style.palette[2]));
}
