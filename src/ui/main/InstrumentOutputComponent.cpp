#include "ui/main/InstrumentOutputComponent.h"

#include "model/RackSlot.h"
#include "ui/editors/CorvPluginList.h"
#include "ui/main/InstrumentMeterComponent.h"
#include "ui/main/OutputGainRow.h"
#include "ui/toolkit/MainWindow.h"

#include <cmath>

InstrumentOutputComponent::InstrumentOutputComponent (MainWindow& main, const UiContext& contextToUse)
    : OutputSection (contextToUse, "Instrument", helpPage)
{
    labels[0] = addRowLabel ("Tool");
    lists[0] = addPluginList (*this, main, context, "Select Visualization/Tool", slotIndex (RackSlot::tool), nullptr,
                              nullptr, false, "Select from various tools and visualizations.");
    labels[1] = addRowLabel ("Instrument");
    lists[1] = addPluginList (*this, main, context, "Select Instrument/Synth", slotIndex (RackSlot::instrument),
                              nullptr, nullptr, true,
                              "Select an instrument to use. Click the Plugins button at the top to add additional "
                              "instruments.");
    labels[2] = addRowLabel ("FX");
    lists[2] = addPluginList (*this, main, context, "Apply Effect", slotIndex (RackSlot::instrumentEffect), nullptr,
                              nullptr, true, "Apply an effect to the instrument's audio.");
    labels[3] = addRowLabel ("Gain");
    knob = addControlKnob ("Set output volume for the instrument mixer channel.", Controls::instrumentGain, gainScale);
    meter = addMeter<InstrumentMeterComponent> ("Output volume of the virtual instrument.");

    refresh();
}

InstrumentOutputComponent::~InstrumentOutputComponent() = default;

void InstrumentOutputComponent::refresh()
{
    lists[0]->refresh();
    showKnobs();
    knob->setColour (juce::Slider::rotarySliderFillColourId,
                     OutputGainRow::knobColour (getStyle(), InstrumentMeterComponent::look.paletteIndex));
    lists[1]->refresh();
    lists[2]->refresh();
}

void InstrumentOutputComponent::refreshLists()
{
    for (auto* list : lists)
        list->refresh();
}

void InstrumentOutputComponent::resized()
{
    SectionComponent::resized();

    const SectionRowGrid grid (getStyle().unitSize, getWidth());
    const int f = (int) std::lround (0.6 * grid.c);
    const int y0 = grid.c + f;
    const int y1 = y0 + grid.c + grid.u + 2 * f;
    const int y2 = y1 + grid.c + grid.u;
    const int y3 = y2 + grid.c + grid.u;
    const int rows[] = { y0, y1, y2, y3 };

    for (size_t row = 0; row < labels.size(); ++row)
        labels[row]->setBounds (grid.label (rows[row]));

    for (size_t row = 0; row < lists.size(); ++row)
        lists[row]->setBounds (grid.widget (rows[row]));

    const OutputGainRow gainRow (grid, getWidth(), y3);
    knob->setBounds (gainRow.knob);
    meter->setBounds (gainRow.meter);
}
