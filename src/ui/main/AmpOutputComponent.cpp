/*
 * Builds the channel section from a four-entry table: each entry becomes a label and a plug-in
 * list tied to one rack slot, and a fifth row holds the gain knob beside the meter. The
 * constructor creates these children and then calls refresh(), which shows the gain and refills
 * the lists from their slots. resized() walks the rows in the same order as the table.
 */
#include "ui/main/AmpOutputComponent.h"

#include "model/RackSlot.h"
#include "ui/editors/CorvPluginList.h"
#include "ui/main/AmpMeterComponent.h"
#include "ui/main/ControlPanelSections.h"
#include "ui/main/InstrumentOutputComponent.h"
#include "ui/main/OutputGainRow.h"
#include "ui/toolkit/MainWindow.h"

namespace
{
struct AmpRow
{
    RackSlot slot;
    const char* label;
    const char* listName;
    const char* tooltip;
};

// The entry's position is both the row on screen and the index that getList() and getLabel() take.
// A further entry needs numLists raised, and the literal 5 in getNumRows() with it.
const AmpRow ampRows[AmpOutputComponent::numLists] = {
    { RackSlot::stompEffect, "Deep FX", "Apply Effect", "Select an effect or pedal to use before the amp." },
    { RackSlot::amp, "Amp/FX", "Select Amp", "Select an amp simulation." },
    { RackSlot::ampEffect, "Amp/FX", "Apply Effect", "Select an effect to apply after the amp." },
    { RackSlot::ampCabinet, "Cabinet", "Set Amp Cabinet", "Select an impulse response to simulate a cabinet." },
};
} // namespace

AmpOutputComponent::AmpOutputComponent (MainWindow& mainToUse, const UiContext& contextToUse, Edition edition)
    : OutputSection (contextToUse, getInstrumentName (edition), helpPage),
      main (mainToUse)
{
    for (int row = 0; row < numLists; ++row)
    {
        const auto& ampRow = ampRows[row];
        labels[(size_t) row] = addRowLabel (ampRow.label);
        lists[(size_t) row] = addPluginList (*this, main, context, ampRow.listName, slotIndex (ampRow.slot), nullptr,
                                             nullptr, true, ampRow.tooltip);
    }

    // The gain label takes the extra last place in labels, index 4, which has no counterpart in
    // lists.
    labels[numLists] = addRowLabel ("Gain");
    knob = addControlKnob ("Set output volume for the guitar channel.", Controls::ampGain,
                           InstrumentOutputComponent::gainScale);
    meter = addMeter<AmpMeterComponent> ("Output volume of the " + getInstrumentName (edition).toLowerCase() + ".");

    // Has to come last, since it dereferences the knob and the list pointers, which are null until
    // the lines above set them.
    refresh();
}

AmpOutputComponent::~AmpOutputComponent() = default;

void AmpOutputComponent::refresh()
{
    showKnobs();
    knob->setColour (juce::Slider::rotarySliderFillColourId,
                     OutputGainRow::knobColour (getStyle(), AmpMeterComponent::look.paletteIndex));
    refreshLists();
}

void AmpOutputComponent::refreshLists()
{
    for (auto* list : lists)
        list->refresh();
}

void AmpOutputComponent::resized()
{
    SectionComponent::resized();

    const SectionRowGrid grid (main.getRowHeight(), getWidth());
    int y = grid.firstRowY();

    for (int row = 0; row < numLists; ++row, y += grid.c + grid.u)
    {
        labels[(size_t) row]->setBounds (grid.label (y));
        lists[(size_t) row]->setBounds (grid.widget (y));
    }

    // The loop leaves y on the fifth row, firstRowY() + 4 (c + u), so the gain row follows the
    // lists without a position of its own.
    labels[numLists]->setBounds (grid.label (y));
    const OutputGainRow gainRow (grid, getWidth(), y);
    knob->setBounds (gainRow.knob);
    meter->setBounds (gainRow.meter);
}
