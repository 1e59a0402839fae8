#include "ui/main/MasterOutputComponent.h"

#include "model/RackSlot.h"
#include "ui/editors/CorvPluginList.h"
#include "ui/main/AmpMeterComponent.h"
#include "ui/main/InstrumentMeterComponent.h"
#include "ui/main/InstrumentOutputComponent.h"
#include "ui/main/MixerMeterComponent.h"
#include "ui/main/OutputGainRow.h"
#include "ui/toolkit/MainWindow.h"

#include <cmath>

namespace
{
struct MixerRow
{
    RackSlot slot;
    const char* label;
    const char* listName;
    const char* tooltip;
};

const MixerRow mixerRows[MasterOutputComponent::numLists] = {
    { RackSlot::masterEffect, "Master FX", "Apply Effect", "Select an effect to apply to the mix." },
    { RackSlot::reverbCabinet, "Cabinet", "Select Cabinet",
      "Select an impulse response to simulate a speaker/cabinet." },
    { RackSlot::reverb, "Reverb", "Apply reverberation", "Select an impulse response to simulate room reverberation." },
};
} // namespace

MasterOutputComponent::MasterOutputComponent (MainWindow& mainToUse, const UiContext& contextToUse)
    : OutputSection (contextToUse, "Mixer", helpPage),
      main (mainToUse)
{
    mixLabel = addRowLabel ("Mix", true);
    mixKnob = addControlKnob ("The mix of instrument and guitar. Hard right for instrument, hard left for guitar."
                              " Assign a MIDI control if you have a floorboard.",
                              Controls::masterMix, mixScale);

    syncLabel = addRowLabel ("Sync");
    syncKnob = addControlKnob ("Add a bit of latency to the guitar channel to sync it with the instrument (default "
                               "no latency, hard left).",
                               Controls::masterSync, syncScale);
    syncKnob->setRange (0.0, Controls::maxSyncMs, 1.0);
    syncKnob->setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::transparentBlack);
    syncKnob->setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::transparentBlack);

    for (int row = 0; row < numLists; ++row)
    {
        const auto& mixerRow = mixerRows[row];
        listLabels[(size_t) row] = addRowLabel (mixerRow.label);
        lists[(size_t) row] = addPluginList (*this, main, context, mixerRow.listName, slotIndex (mixerRow.slot),
                                             nullptr, nullptr, true, mixerRow.tooltip);
    }

    gainLabel = addRowLabel ("Master gain", true);
    gainKnob =
        addControlKnob ("Set output volume for the mix.", Controls::masterGain, InstrumentOutputComponent::gainScale);
    meter = addMeter<MixerMeterComponent> ("Output volume of the mixer.");

    refresh();
}

MasterOutputComponent::~MasterOutputComponent() = default;

void MasterOutputComponent::refresh()
{
    showKnobs();

    const auto& style = getStyle();
    mixKnob->setColour (juce::Slider::rotarySliderOutlineColourId,
                        OutputGainRow::knobColour (style, AmpMeterComponent::look.paletteIndex));
    mixKnob->setColour (juce::Slider::rotarySliderFillColourId,
                        OutputGainRow::knobColour (style, InstrumentMeterComponent::look.paletteIndex));
    gainKnob->setColour (juce::Slider::rotarySliderFillColourId,
                         OutputGainRow::knobColour (style, MixerMeterComponent::look.paletteIndex));
    refreshLists();
}

void MasterOutputComponent::refreshLists()
{
    for (auto* list : lists)
        list->refresh();
}

void MasterOutputComponent::resized()
{
    SectionComponent::resized();

    const int u = getStyle().unitSize;
    const int s = u / 6;
    const int width = getWidth();
    const int half = width / 2;
    const int bigKnob = 2 * u;
    const int smallKnob = (int) (1.5 * u);

    const int mixX = main.isSetupColumnVisible() ? half : half + u;
    mixLabel->setBounds (mixX, 2 * s, bigKnob, u);
    mixKnob->setBounds (mixX, (int) (1.5 * u), bigKnob, bigKnob);

    const int mixRight = mixKnob->getRight();
    syncLabel->setBounds ((int) (mixRight + 0.6 * u), 2 * s, smallKnob, u);
    syncKnob->setBounds ((int) (mixRight + 0.4 * u), (int) (1.7 * u), smallKnob, smallKnob);

    gainLabel->setBounds ((int) (width - 2 * u - 1.7 * u), 2 * s, bigKnob, u);
    gainKnob->setBounds ((int) (width - 2 * u - 1.6 * u), (int) (1.5 * u), bigKnob, bigKnob);

    const int listX = (int) (0.35 * half);
    const int listWidth = (int) (0.65 * half - 2 * s);
    const int labelX = u + u / 12;
    const int firstY = (int) std::floor (1.6 * s + 0.5);

    for (int row = 0; row < numLists; ++row)
    {
        const int y = firstY + row * (s + u);
        listLabels[(size_t) row]->setBounds (labelX, y, listX - labelX - s, u);
        lists[(size_t) row]->setBounds (listX, y, listWidth, u);
    }

    meter->setBounds (width - u, s + mixLabel->getY(), u / 2, 3 * u);
}
