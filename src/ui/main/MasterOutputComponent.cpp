/*
 * Builds and lays out the mixer section: three knobs tied to the master controls, three module
 * lists described by the table mixerRows, and a meter. The constructor creates these children and
 * then calls refresh(), which shows the knobs, sets their colours and refills the lists; later
 * refreshes work on the same children. resized() turns the MixerLayout table into pixels from the
 * style's unit size, the section's size and the shift it works out for the mix and sync knobs.
 */
#include "ui/main/MasterOutputComponent.h"

#include "model/RackSlot.h"
#include "ui/editors/CorvPluginList.h"
#include "ui/main/AmpMeterComponent.h"
#include "ui/main/InstrumentMeterComponent.h"
#include "ui/main/InstrumentOutputComponent.h"
#include "ui/main/MixerMeterComponent.h"
#include "ui/main/OutputGainRow.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/UnitLayout.h"

namespace
{
struct MixerRow
{
    RackSlot slot;
    const char* label;
    const char* listName;
    const char* tooltip;
};

// The order here is the order on screen from the top, and the row index that getList() and
// getListLabel() take. A larger numLists without a new entry here would still compile and leave a
// row with null texts.
const MixerRow mixerRows[MasterOutputComponent::numLists] = {
    { RackSlot::masterEffect, "Master FX", "Apply Effect", "Select an effect to apply to the mix." },
    { RackSlot::reverbCabinet, "Cabinet", "Select Cabinet",
      "Select an impulse response to simulate a speaker/cabinet." },
    { RackSlot::reverb, "Reverb", "Apply reverberation", "Select an impulse response to simulate room reverberation." },
};

/** The section's places, in units u of the section of width W: the mix knob at the middle (one
    unit right while the panel's set-up column is hidden: mixShift) with the sync knob right of it,
    the master gain knob and the meter at the right edge, and the list rows in the left half. */
namespace MixerLayout
{
using UnitLayout::Length;
using UnitLayout::Measure;
using UnitLayout::Place;
using UnitLayout::Term;
// mixShift is no fixed size: resized() must store its value among the measures before any place
// that depends on mixX is turned into bounds.
constexpr Measure u = UnitLayout::unit, W = UnitLayout::width, mixShift { UnitLayout::firstOwnMeasure };
constexpr Term s = u / 6, half = W / 2;

constexpr Length labelRow = 2 * s;
constexpr Length bigKnob = 2 * u;
constexpr Length smallKnob = 1.5 * u;
constexpr Length mixX = half + mixShift;
constexpr Length mixRight = mixX + bigKnob;
constexpr Length listX = 0.35 * half;
constexpr Length listLabelX = u + u / 12;
constexpr Length firstListY = rounded (1.6 * s);

constexpr Place mixLabel { mixX, labelRow, bigKnob, u };
constexpr Place mixKnob { mixX, 1.5 * u, bigKnob, bigKnob };
constexpr Place syncLabel { mixRight + 0.6 * u, labelRow, smallKnob, u };
constexpr Place syncKnob { mixRight + 0.4 * u, 1.7 * u, smallKnob, smallKnob };
constexpr Place gainLabel { W - 2 * u - ceiled (1.7 * u), labelRow, bigKnob, u };
constexpr Place gainKnob { W - 2 * u - ceiled (1.6 * u), 1.5 * u, bigKnob, bigKnob };
constexpr Place firstListLabel { listLabelX, firstListY, listX - listLabelX - s, u };
// The width takes what is left of the half after listX, less 2 * s, so the list ends a third of a
// unit before the middle. With W = 600 and u = 24, s is 4: the list starts at 105, is 187 wide and
// ends at 292, while its label spans 26 to 101.
constexpr Place firstList { listX, firstListY, 0.65 * half - 2 * s, u };
constexpr Length listRowStep = s + u;
// The bottom edge is at 3 * s + 3 * u, which is 3.5 * u, level with the bottom of the two big
// knobs.
constexpr Place meter { W - u, s + labelRow, u / 2, 3 * u };
} // namespace MixerLayout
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
    // Whole steps from zero; with syncScale at 1 the knob's position is the delay in milliseconds.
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

    // Has to stay last, because refresh() uses the knob and list pointers set above without
    // checking them.
    refresh();
}

MasterOutputComponent::~MasterOutputComponent() = default;

void MasterOutputComponent::refresh()
{
    showKnobs();

    const auto& style = getStyle();
    // The outline and the fill use the palette entries of the two channels' meters, so a changed
    // entry there recolours this knob too.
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

    namespace L = MixerLayout;
    auto m = UnitLayout::measuresOf (getStyle().unitSize, getWidth(), getHeight());
    // The mix and sync places all build on mixX, so this one value moves both knobs and their
    // labels. The column's visibility is read only here, so a change of it takes effect at the
    // next layout.
    m[L::mixShift] = main.isSetupColumnVisible() ? 0 : m[L::u];

    mixLabel->setBounds (L::mixLabel.bounds (m));
    mixKnob->setBounds (L::mixKnob.bounds (m));
    syncLabel->setBounds (L::syncLabel.bounds (m));
    syncKnob->setBounds (L::syncKnob.bounds (m));
    gainLabel->setBounds (L::gainLabel.bounds (m));
    gainKnob->setBounds (L::gainKnob.bounds (m));

    // Each row is the first one moved down by a whole number of pixels, so all rows keep the same
    // size: with u = 24 the step is 28 and the offsets are 0, 28 and 56.
    const int rowStep = L::listRowStep.pixels (m);

    for (int row = 0; row < numLists; ++row)
    {
        listLabels[(size_t) row]->setBounds (L::firstListLabel.bounds (m).translated (0, row * rowStep));
        lists[(size_t) row]->setBounds (L::firstList.bounds (m).translated (0, row * rowStep));
    }

    meter->setBounds (L::meter.bounds (m));
}
