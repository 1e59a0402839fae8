/*
 * Builds and lays out the rows that report the MIDI output and choose the input channel. The
 * constructor asks the host for its output, picks the wording from the answer, then creates the
 * channel list and the learn button and ends with refresh, which needs the list and its items in
 * place. A choice made in the list passes through listChanged into the host's setting, and refresh
 * carries that setting back into the list.
 */
#include "ui/main/MIDIRoutingComponent.h"

#include "ui/main/MIDILearnComponent.h"
#include "ui/main/SectionRowGrid.h"
#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/UiStyle.h"

#include <cmath>

namespace
{
// Both builds the item names and serves refresh as the key to find them again, so the two uses
// must keep the same text.
const juce::String channelPrefix { "Channel " };

juce::String quoted (const juce::String& name)
{
    return "\"" + name + "\"";
}
} // namespace

MIDIRoutingComponent::MIDIRoutingComponent (MainWindow& mainToUse, const UiContext& contextToUse)
    : SectionComponent (contextToUse.getStyle(), contextToUse.getStyle().palette[(size_t) UiStyle::baseColourIndex],
                        "MIDI Interface", juce::Colours::black, sectionHeaderFactor),
      main (mainToUse),
      context (contextToUse)
{
    const auto output = context.getHost().getMidiOutput();
    juce::String line, name;

    if (! output.onlyToDevice)
    {
        line = "MIDI output is sent to host";
        // Without a port name the label stays empty instead of showing a bare pair of quotes.
        name = output.portName.isNotEmpty() ? quoted (output.portName) : juce::String();
    }
    else if (output.portName.isNotEmpty())
    {
        line = "MIDI output is sent to:";
        name = quoted (output.portName);
    }
    else
    {
        line = "No MIDI output!";
    }

    const auto addSectionLabel = [this] (const juce::String& text) {
        auto* label = own (addLabel (text, {}));
        addAndMakeVisible (label);
        return label;
    };

    outputLine = addSectionLabel (line);
    outputName = addSectionLabel (name);
    receivingLabel = addSectionLabel ("Receiving MIDI from host");
    channelCaption = addSectionLabel ("Input Channel");

    channelList = own (std::make_unique<CorvList> (main, "Select MIDI control channel", false, false));
    channelList->addListener (this);
    channelList->setTooltip ("MIDI controller channel.");
    // Added first to take index 0, which refresh selects by position. Channel n then follows at
    // index n, with n as its id.
    channelList->addItem ("Any / Omni", omniId);

    for (int channel = 1; channel <= numChannels; ++channel)
        channelList->addItem (channelPrefix + juce::String (channel), channel);

    addAndMakeVisible (channelList);

    spacer = addSectionLabel ({});
    learnButton = own (addButton (this, "MIDI Learn",
                                  "Control parameters with a MIDI controller. Assign MIDI CC messages to various "
                                  "parameters."));
    addAndMakeVisible (learnButton);

    refresh();
}

MIDIRoutingComponent::~MIDIRoutingComponent() = default;

void MIDIRoutingComponent::refresh()
{
    const int channel = context.getHost().getMidiInputChannel();

    // A stored 0 selects the omni item by its index, while a stored 5 is looked up by the name
    // "Channel 5".
    if (channel < 1)
        channelList->setSelectedIndex (0, false);
    else
        channelList->selectItemByName (channelPrefix + juce::String (channel));
}

void MIDIRoutingComponent::resized()
{
    SectionComponent::resized();

    const int h = main.getRowHeight();
    const SectionRowGrid grid (h, getWidth());
    const int s = grid.c;
    const int f = (int) std::lround (0.6 * s);
    // With h = 30 and grid.c = 5, f is 3 and y0 is 8. The port name starts at y1 = 29, so it
    // overlaps the 30 pixel line above by 9 pixels and the two read as a pair. The channel row
    // follows at y2 = 103 and the learn button at y3 = 141.
    const int y0 = s + f;
    const int y1 = y0 + (int) (0.7 * h);
    const int y2 = y0 + s + 3 * h;
    const int y3 = y2 + h + s + f;
    const int lineWidth = getWidth() - h - s;

    outputLine->setBounds (h + s, y0, lineWidth, h);
    outputName->setBounds (h + s, y1, lineWidth, h);
    receivingLabel->setBounds (h + s, y1 + h, lineWidth, h);
    channelCaption->setBounds (grid.label (y2));
    channelList->setBounds (grid.widget (y2));
    spacer->setBounds (grid.label (y3));
    learnButton->setBounds (grid.widget (y3));
}

void MIDIRoutingComponent::addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds)
{
    if (helpOwner != nullptr)
        helpOwner->addHelpArea (helpPage, pageIds, this);
}

void MIDIRoutingComponent::listChanged (CorvList& list)
{
    if (&list != channelList)
        return;

    const int index = list.getSelectedIndex();

    // A list showing a text no item has (a stored channel past 16) changes nothing.
    if (index < 0 || index >= list.getNumItems())
        return;

    const int id = list.getItem (index).id;
    // The omni item's id, 17, is only a list id and is stored as 0; an id of 5 is stored as
    // channel 5.
    context.getHost().setMidiInputChannel (id == omniId ? 0 : id);
}

void MIDIRoutingComponent::buttonClicked (juce::Button* button)
{
    // The overlay is given this section's parent, so the section must already sit inside one when
    // the button is clicked.
    if (button == learnButton)
        MIDILearnComponent::open (getParentComponent());
}
