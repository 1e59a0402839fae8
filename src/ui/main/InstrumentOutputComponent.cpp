#include "ui/main/InstrumentOutputComponent.h"

#include "ui/editors/CorvPluginList.h"
#include "ui/main/InstrumentMeterComponent.h"
#include "ui/main/OutputGainRow.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/UiStyle.h"

#include <cmath>

InstrumentOutputComponent::InstrumentOutputComponent (MainWindow& main, const UiContext& contextToUse)
    : SectionComponent (contextToUse.getStyle(), contextToUse.getStyle().palette[(size_t) UiStyle::baseColourIndex],
                        "Instrument", juce::Colours::black, sectionHeaderFactor),
      context (contextToUse)
{
    const auto addRowLabel = [this] (int row, const juce::String& text) {
        labels[(size_t) row] = own (addLabel (text, {}));
        addAndMakeVisible (labels[(size_t) row]);
    };

    addRowLabel (0, "Tool");
    lists[0] = addPluginList (*this, main, context, "Select Visualization/Tool", toolSlot, nullptr, nullptr, false,
                              "Select from various tools and visualizatios.");
    addRowLabel (1, "Instrument");
    lists[1] = addPluginList (*this, main, context, "Select Instrument/Synth", instrumentSlot, nullptr, nullptr, true,
                              "Select an instrument to use. Click the Plugins button at the top to add additional "
                              "instruments.");
    addRowLabel (2, "FX");
    lists[2] = addPluginList (*this, main, context, "Apply Effect", effectSlot, nullptr, nullptr, true,
                              "Apply an effect to the instrument's audio.");
    addRowLabel (3, "Gain");
    knob = own (addKnob (this, "Set output volume for the instrument mixer channel."));
    addAndMakeVisible (knob);
    gain = std::make_unique<ControlKnob> (*knob, Controls::instrumentGain, gainScale);

    meter = own (std::make_unique<InstrumentMeterComponent> (getStyle(), context.getPlayer()));
    meter->setTooltip ("Output volume of the virtual instrument.");
    addAndMakeVisible (meter);

    refresh();
}

InstrumentOutputComponent::~InstrumentOutputComponent() = default;

void InstrumentOutputComponent::refresh()
{
    lists[0]->refresh();
    gain->show (controls);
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

void InstrumentOutputComponent::addHelpAreas (CorvComponent* helpOwner, juce::Array<int>& pageIds)
{
    if (helpOwner != nullptr)
        helpOwner->addHelpArea (helpPage, pageIds, this);
}

void InstrumentOutputComponent::update()
{
    meter->update();
}

void InstrumentOutputComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider == knob)
        gain->apply (controls);
}

void InstrumentOutputComponent::controlApplied (int id)
{
    if (id == gain->getControlId())
        gain->show (controls);
}
