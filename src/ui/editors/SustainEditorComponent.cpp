/*
 * Connects the sustain machine's settings with a list, a knob and a pedal. A user's choice or turn
 * goes through writeMode() or sliderValueChanged() to the settings, and refresh() reads them back
 * into the widgets. The constructor builds the widgets before its refresh(), which dereferences
 * them.
 */
#include "ui/editors/SustainEditorComponent.h"

#include "ui/editors/PedalComponent.h"
#include "ui/toolkit/UiStyle.h"

namespace
{
const juce::String sustainControllerCaptionText { "MIDI CC" };

constexpr int sustainWidthUnits = 4;
constexpr int sustainHighestController = 127;
// These ids are both the list's item numbers and the stored type: writeMode() writes them
// unchanged and refresh() selects by them, so renumbering them changes what is stored.
constexpr int pianoSustainId = 1;
constexpr int holdInstrumentId = 2;
constexpr int forwardControllerId = 3;
} // namespace

const juce::String SustainEditorComponent::typeListName { "Type of Sustain" };

SustainEditorComponent::SustainEditorComponent (UiContext& context, MainWindow& main, int slot)
    : MachineEditorComponent (context, main, slot),
      settings (context, slot)
{
    typeList = makeList (typeListName,
                         { { "Piano sustain", pianoSustainId },
                           { "Hold instrument, switch to " + SustainSettings::instrumentName(), holdInstrumentId },
                           { "Forward CC64 to instrument", forwardControllerId } });
    controllerKnob =
        makeKnob (sustainControllerCaptionText, "Set the MIDI CC used by your sustain pedal use (Most use CC64)",
                  { 1, sustainHighestController });
    controllerCaption = makeCaption (sustainControllerCaptionText, false);
    // The "64" is just a starting text; refresh() below replaces it.
    controllerValue = makeValueLabel (sustainControllerCaptionText, "64", true);
    pedal = std::make_unique<PedalComponent> (context, slot);
    addPedal (*pedal);
    refresh();
}

// Defined here, where PedalComponent is a complete type, as the unique_ptr needs for deleting it.
SustainEditorComponent::~SustainEditorComponent() = default;

void SustainEditorComponent::refresh()
{
    // Without the machine the reads give 0: no item is selected anew, the knob rests at its lowest.
    const int controller = settings.read (SustainSetting::pedalController);
    show (*typeList, settings.read (SustainSetting::type));
    show (*controllerKnob, controller);
    show (*controllerValue, juce::String (controller));
}

CorvList* SustainEditorComponent::getModeList() const
{
    return typeList.get();
}

bool SustainEditorComponent::isMachinePresent() const
{
    return settings.isPresent();
}

void SustainEditorComponent::writeMode (int id)
{
    settings.write (SustainSetting::type, id);
}

// Ignores other sliders and writes nothing without the machine. The refresh() afterwards makes the
// value label follow the knob.
void SustainEditorComponent::sliderValueChanged (juce::Slider* slider)
{
    if (slider != controllerKnob.get() || ! settings.isPresent())
        return;

    settings.write (SustainSetting::pedalController, wholeValue (*controllerKnob));
    refresh();
}

void SustainEditorComponent::resized()
{
    ProcessorEditor::resized();

    // With u = 60 and the preferred width of 240, s is 10, y0 is 200 and the knob is 90 wide. The
    // value label starts at 230, so its box overlaps the caption's, which ends at 248.
    const int u = getStyle().unitSize;
    const float uf = (float) u;
    const int s = u / 6, w = getWidth();
    const int y0 = 3 * u + 2 * s;
    const int knob = (int) (1.5f * uf);

    place ({
        { typeList.get(), { s, 2 * u, w - 2 * s, u } },
        { controllerKnob.get(), { s, y0, knob, knob } },
        { controllerCaption.get(), { 2 * u, y0, w - 2 * u, (int) (0.8f * uf) } },
        { controllerValue.get(), { 2 * u, (int) ((float) y0 + 0.5f * uf), w - 2 * u, u } },
        { pedal.get(), { u / 2, y0 + 2 * u, 3 * u, 3 * u } },
    });
}

int SustainEditorComponent::getPreferredWidth (int)
{
    return sustainWidthUnits * getStyle().unitSize;
}
