/*
 * Shows a transposition and lets the user change it, with the machine as the store. refresh()
 * reads the settings, derives the mode from two of them through modeOf() and shows the matching
 * controls; writeMode() goes the other way and turns a chosen mode into those two values.
 * sliderValueChanged() writes one knob's value and, except for the retrigger knob, calls
 * refresh(), so the change comes back by the same path as the first display. Positions come from
 * the TransposeLayout table, which resized() turns into bounds.
 */
#include "ui/editors/TransposeEditorComponent.h"

#include "ui/editors/TransposePedalComponent.h"
#include "ui/toolkit/UiStyle.h"
#include "ui/toolkit/UnitLayout.h"

namespace
{
const juce::String octavesCaptionText { "Octaves" };
const juce::String semitonesCaptionText { "Semitones" };
const juce::String transposeControllerCaptionText { "MIDI CC" };
const juce::String retriggerCaptionText { "Retrigger" };
const juce::String minVelocityCaptionText { "Min. velocity" };

// Seven units hold the pedal, which starts at 4 u and is 3 u wide.
constexpr int transposeWidthUnits = 7;
constexpr int transposeHighestMidiValue = 127;
constexpr int transposeMaxOctaves = 2;
constexpr int transposeMaxSemitones = 12;

/** The editor's places under the header band, in units u of the editor of width W. The two modes'
    controls share the rows under the mode list. */
namespace TransposeLayout
{
using UnitLayout::Length;
using UnitLayout::Measure;
using UnitLayout::Place;
using UnitLayout::Term;
constexpr Measure u = UnitLayout::unit, W = UnitLayout::width;
constexpr Term s = u / 6, half = u / 2;

constexpr Length captionRow = 1.5f * u;
// A caption and its value take 1.5 u together (a drop of 0.5 u and a value height of u), so knobs
// 1.6 u below the caption row clear them by 0.1 u.
constexpr Length knobRow = captionRow + 1.6f * u;
constexpr Length modeRow = knobRow + 2.5f * u;
// For u = 60 the caption, knob, mode and velocity rows come to 90, 186, 336 and 416.
constexpr Length velocityRow = modeRow + u + 2 * s;
constexpr Length velocityKnobRow = velocityRow + 1.6f * u;
// Takes back the 1.6 u that velocityKnobRow added, so the pedal's controls start at about the
// height of the velocity row, whose place they take in pedal mode.
constexpr Length pedalTop = velocityKnobRow - ceiled (1.6f * u);
constexpr Length pedalControllerRow = pedalTop + half;
constexpr Length retriggerRow = pedalControllerRow + 2 * u;
constexpr Length knobColumn = 2.5f * u;
constexpr Length captionHeight = 0.8f * u;
// Captions are 0.8 u high, so a value's box overlaps the lowest 0.3 u of its caption's.
constexpr Length valueDrop = 0.5f * u;
constexpr Length smallKnob = 1.5f * u;

constexpr Place octavesCaption { u, captionRow, 2 * u, captionHeight };
constexpr Place octavesValue { u, captionRow + valueDrop, 2 * u, u };
constexpr Place semitonesCaption { 4 * u, captionRow, 2 * u, captionHeight };
constexpr Place semitonesValue { 4 * u, captionRow + valueDrop, 2 * u, u };
constexpr Place octavesKnob { u, knobRow, 2 * u, 2 * u };
constexpr Place semitonesKnob { 4 * u, knobRow, 2 * u, 2 * u };
constexpr Place modeList { s, modeRow, W - 2 * s, u };
constexpr Place minVelocityCaption { knobColumn, velocityRow, 2 * u, captionHeight };
constexpr Place minVelocityValue { knobColumn, velocityRow + valueDrop, 2 * u, u };
constexpr Place minVelocityKnob { knobColumn, velocityKnobRow, 2 * u, 2 * u };
constexpr Place pedal { 4 * u, pedalTop + 0.8 * u, 3 * u, 3 * u };
constexpr Place pedalControllerCaption { half, pedalControllerRow, 2 * u, captionHeight };
constexpr Place pedalControllerValue { half, pedalControllerRow + valueDrop, 2 * u, u };
constexpr Place pedalControllerKnob { knobColumn, pedalControllerRow, smallKnob, smallKnob };
// This knob has no value label, so its caption takes the lower place a value would have.
constexpr Place retriggerCaption { half, retriggerRow + valueDrop, 2 * u, captionHeight };
constexpr Place retriggerKnob { knobColumn, retriggerRow, smallKnob, smallKnob };
} // namespace TransposeLayout
} // namespace

const juce::String TransposeEditorComponent::modeListName { "Mode" };

TransposeEditorComponent::TransposeEditorComponent (UiContext& context, MainWindow& main, int slot)
    : MachineEditorComponent (context, main, slot),
      settings (context, slot)
{
    // The item ids are the Mode values: writeMode() casts them back and refresh() selects by them.
    modeList = makeList (modeListName, { { "Always transpose", (int) Mode::always },
                                         { "On high velocity", (int) Mode::onHighVelocity },
                                         { "On pedal", (int) Mode::onPedal } });
    octavesCaption = makeCaption (octavesCaptionText, true);
    octavesValue = makeValueLabel (octavesCaptionText, {}, true);
    octavesKnob =
        makeKnob (octavesCaptionText, "Set octaves to tranpose", { -transposeMaxOctaves, transposeMaxOctaves });
    semitonesCaption = makeCaption (semitonesCaptionText, true);
    semitonesValue = makeValueLabel (semitonesCaptionText, {}, true);
    semitonesKnob =
        makeKnob (semitonesCaptionText, "Set semitones to tranpose", { -transposeMaxSemitones, transposeMaxSemitones });
    // The range starts at 1 because a 0 written from this knob would make modeOf() leave pedal
    // mode, and refresh() would hide the knob while the user turns it.
    pedalControllerKnob = makeKnob (transposeControllerCaptionText, "Set the MIDI CC used by your transpose pedal",
                                    { 1, transposeHighestMidiValue });
    pedalControllerCaption = makeCaption (transposeControllerCaptionText, false);
    pedalControllerValue = makeValueLabel (transposeControllerCaptionText, {}, true);
    retriggerCaption = makeCaption (retriggerCaptionText, false);
    retriggerKnob = makeKnob (retriggerCaptionText, "Enable to retrigger sounding notes using the pedal", { 0, 1 });
    minVelocityCaption = makeCaption (minVelocityCaptionText, false);
    minVelocityValue = makeValueLabel (minVelocityCaptionText, {}, true);
    // Starts at 1 for the same reason: a 0 would end the velocity mode.
    minVelocityKnob = makeKnob (minVelocityCaptionText, "Set the minimum velocity of notes that will be transposed",
                                { 1, transposeHighestMidiValue });
    pedal = std::make_unique<TransposePedalComponent> (context, slot);
    addPedal (*pedal);
    // Comes last, as it dereferences the widgets made above, fills the empty value labels and
    // picks the visible controls.
    refresh();
}

// The header only declares TransposePedalComponent, so the unique_ptr's deletion has to be
// compiled here, where the type is complete.
TransposeEditorComponent::~TransposeEditorComponent() = default;

// The controller is tested first, so it wins when both are above 0: (64, 64) gives onPedal, (0,
// 64) onHighVelocity and (0, 0) always.
TransposeEditorComponent::Mode TransposeEditorComponent::modeOf (int pedalController, int minVelocity) noexcept
{
    if (pedalController > 0)
        return Mode::onPedal;

    return minVelocity > 0 ? Mode::onHighVelocity : Mode::always;
}

void TransposeEditorComponent::refresh()
{
    // Without the machine the widgets keep what they last showed.
    if (! settings.isPresent())
        return;

    using S = TransposeSetting;
    const int octaves = settings.read (S::octaves);
    const int semitones = settings.read (S::semitones);
    const int pedalController = settings.read (S::pedalController);
    const int minVelocity = settings.read (S::minVelocity);

    const auto mode = modeOf (pedalController, minVelocity);
    show (*modeList, (int) mode);
    show (*octavesValue, signedText (octaves));
    show (*semitonesValue, signedText (semitones));
    show (*octavesKnob, octaves);
    show (*semitonesKnob, semitones);

    // The two modes' controls share the rows under the mode list: only the shown mode's are visible.
    const bool pedalMode = mode == Mode::onPedal;

    // The element type is spelled out because knobs, labels and the pedal are different classes
    // that meet in the juce::Component pointer.
    for (auto* control : std::initializer_list<juce::Component*> {
             pedalControllerKnob.get(), pedalControllerValue.get(), pedalControllerCaption.get(),
             retriggerCaption.get(), retriggerKnob.get(), pedal.get() })
        control->setVisible (pedalMode);

    // The values are set whether or not the controls are visible, so hidden ones hold no stale
    // setting when their mode comes back.
    show (*pedalControllerKnob, pedalController);
    show (*pedalControllerValue, juce::String (pedalController));
    show (*retriggerKnob, settings.read (S::retrigger));

    const bool velocityMode = mode == Mode::onHighVelocity;

    for (auto* control : std::initializer_list<juce::Component*> { minVelocityCaption.get(), minVelocityKnob.get(),
                                                                   minVelocityValue.get() })
        control->setVisible (velocityMode);

    show (*minVelocityValue, juce::String (minVelocity));
    show (*minVelocityKnob, minVelocity);
}

CorvList* TransposeEditorComponent::getModeList() const
{
    return modeList.get();
}

bool TransposeEditorComponent::isMachinePresent() const
{
    return settings.isPresent();
}

// Writes both settings for every mode, since a controller left above 0 would win in modeOf().
// Earlier values are not kept: leaving pedal mode with controller 20 and choosing it again gives
// 64.
void TransposeEditorComponent::writeMode (int id)
{
    const auto mode = (Mode) id;
    settings.write (TransposeSetting::pedalController, mode == Mode::onPedal ? startingPedalController : 0);
    settings.write (TransposeSetting::minVelocity, mode == Mode::onHighVelocity ? startingMinVelocity : 0);
}

// Looks the slider up in a table of knob, setting and whether the display depends on it; a slider
// that is not listed is ignored. The octave and semitone knobs need the refresh for their signed
// labels, the controller and velocity knobs for their numbers. The retrigger knob has no label and
// no part in the mode, so writing it is enough.
void TransposeEditorComponent::sliderValueChanged (juce::Slider* slider)
{
    const struct
    {
        juce::Slider* knob;
        TransposeSetting setting;
        bool refreshes;
    } knobs[] = {
        { pedalControllerKnob.get(), TransposeSetting::pedalController, true },
        { minVelocityKnob.get(), TransposeSetting::minVelocity, true },
        { octavesKnob.get(), TransposeSetting::octaves, true },
        { semitonesKnob.get(), TransposeSetting::semitones, true },
        { retriggerKnob.get(), TransposeSetting::retrigger, false },
    };

    for (const auto& k : knobs)
    {
        if (k.knob == slider)
        {
            settings.write (k.setting, wholeValue (*k.knob));

            if (k.refreshes)
                refresh();

            return;
        }
    }
}

void TransposeEditorComponent::resized()
{
    ProcessorEditor::resized();

    namespace L = TransposeLayout;
    const auto m = UnitLayout::measuresOf (getStyle().unitSize, getWidth(), getHeight());

    // Both modes' controls are placed, visible or not, so a change of mode needs no new layout.
    place ({
        { octavesCaption.get(), L::octavesCaption.bounds (m) },
        { octavesValue.get(), L::octavesValue.bounds (m) },
        { semitonesCaption.get(), L::semitonesCaption.bounds (m) },
        { semitonesValue.get(), L::semitonesValue.bounds (m) },
        { octavesKnob.get(), L::octavesKnob.bounds (m) },
        { semitonesKnob.get(), L::semitonesKnob.bounds (m) },
        { modeList.get(), L::modeList.bounds (m) },
        { minVelocityCaption.get(), L::minVelocityCaption.bounds (m) },
        { minVelocityValue.get(), L::minVelocityValue.bounds (m) },
        { minVelocityKnob.get(), L::minVelocityKnob.bounds (m) },
        { pedal.get(), L::pedal.bounds (m) },
        { pedalControllerCaption.get(), L::pedalControllerCaption.bounds (m) },
        { pedalControllerValue.get(), L::pedalControllerValue.bounds (m) },
        { pedalControllerKnob.get(), L::pedalControllerKnob.bounds (m) },
        { retriggerCaption.get(), L::retriggerCaption.bounds (m) },
        { retriggerKnob.get(), L::retriggerKnob.bounds (m) },
    });
}

int TransposeEditorComponent::getPreferredWidth (int)
{
    return transposeWidthUnits * getStyle().unitSize;
}
