#include "ui/editors/TransposeEditorComponent.h"

#include "ui/editors/TransposePedalComponent.h"
#include "ui/toolkit/UiStyle.h"

namespace
{
const juce::String octavesCaptionText { "Octaves" };
const juce::String semitonesCaptionText { "Semitones" };
const juce::String transposeControllerCaptionText { "MIDI CC" };
const juce::String retriggerCaptionText { "Retrigger" };
const juce::String minVelocityCaptionText { "Min. velocity" };

constexpr int transposeWidthUnits = 7;
constexpr int transposeHighestMidiValue = 127;
constexpr int transposeMaxOctaves = 2;
constexpr int transposeMaxSemitones = 12;
} // namespace

const juce::String TransposeEditorComponent::modeListName { "Mode" };

TransposeEditorComponent::TransposeEditorComponent (UiContext& context, MainWindow& main, int slot)
    : MachineEditorComponent (context, main, slot),
      settings (context, slot)
{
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
    pedalControllerKnob = makeKnob (transposeControllerCaptionText, "Set the MIDI CC used by your transpose pedal",
                                    { 1, transposeHighestMidiValue });
    pedalControllerCaption = makeCaption (transposeControllerCaptionText, false);
    pedalControllerValue = makeValueLabel (transposeControllerCaptionText, {}, true);
    retriggerCaption = makeCaption (retriggerCaptionText, false);
    retriggerKnob = makeKnob (retriggerCaptionText, "Enable to retrigger sounding notes using the pedal", { 0, 1 });
    minVelocityCaption = makeCaption (minVelocityCaptionText, false);
    minVelocityValue = makeValueLabel (minVelocityCaptionText, {}, true);
    minVelocityKnob = makeKnob (minVelocityCaptionText, "Set the minimum velocity of notes that will be transposed",
                                { 1, transposeHighestMidiValue });
    pedal = std::make_unique<TransposePedalComponent> (context, slot);
    addPedal (*pedal);
    refresh();
}

TransposeEditorComponent::~TransposeEditorComponent() = default;

TransposeEditorComponent::Mode TransposeEditorComponent::modeOf (int pedalController, int minVelocity) noexcept
{
    if (pedalController > 0)
        return Mode::onPedal;

    return minVelocity > 0 ? Mode::onHighVelocity : Mode::always;
}

void TransposeEditorComponent::refresh()
{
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

    for (auto* control : std::initializer_list<juce::Component*> {
             pedalControllerKnob.get(), pedalControllerValue.get(), pedalControllerCaption.get(),
             retriggerCaption.get(), retriggerKnob.get(), pedal.get() })
        control->setVisible (pedalMode);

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

void TransposeEditorComponent::writeMode (int id)
{
    const auto mode = (Mode) id;
    settings.write (TransposeSetting::pedalController, mode == Mode::onPedal ? startingPedalController : 0);
    settings.write (TransposeSetting::minVelocity, mode == Mode::onHighVelocity ? startingMinVelocity : 0);
}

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

    const int u = getStyle().unitSize;
    const float uf = (float) u;
    const int s = u / 6, half = u / 2, w = getWidth();
    const int y1 = (int) (1.5f * uf);
    const int y2 = (int) ((float) y1 + 1.6f * uf);
    const int y3 = (int) ((float) y2 + 2.5f * uf);
    const int y4 = y3 + u + 2 * s;
    const int y5 = (int) ((float) y4 + 1.6f * uf);
    const int y6 = (int) ((float) y5 - 1.6f * uf);
    const int y7 = y6 + half;
    const int y8 = y7 + 2 * u;
    const int x3 = (int) (2.5f * uf);
    const int shortRow = (int) (0.8 * u);
    const int knob = (int) (1.5f * uf);

    place ({
        { octavesCaption.get(), { u, y1, 2 * u, shortRow } },
        { octavesValue.get(), { u, (int) (y1 + 0.5 * u), 2 * u, u } },
        { semitonesCaption.get(), { 4 * u, y1, 2 * u, shortRow } },
        { semitonesValue.get(), { 4 * u, (int) (y1 + 0.5 * u), 2 * u, u } },
        { octavesKnob.get(), { u, y2, 2 * u, 2 * u } },
        { semitonesKnob.get(), { 4 * u, y2, 2 * u, 2 * u } },
        { modeList.get(), { s, y3, w - 2 * s, u } },
        { minVelocityCaption.get(), { x3, y4, 2 * u, (int) (0.8f * uf) } },
        { minVelocityValue.get(), { x3, (int) ((float) y4 + 0.5f * uf), 2 * u, u } },
        { minVelocityKnob.get(), { x3, y5, 2 * u, 2 * u } },
        { pedal.get(), { 4 * u, (int) (y6 + 0.8 * u), 3 * u, 3 * u } },
        { pedalControllerCaption.get(), { half, y7, 2 * u, (int) (0.8f * uf) } },
        { pedalControllerValue.get(), { half, (int) ((float) y7 + 0.5f * uf), 2 * u, u } },
        { pedalControllerKnob.get(), { x3, y7, knob, knob } },
        { retriggerCaption.get(), { half, (int) ((float) y8 + 0.5f * uf), 2 * u, (int) (0.8f * uf) } },
        { retriggerKnob.get(), { x3, y8, knob, knob } },
    });
}

int TransposeEditorComponent::getPreferredWidth (int)
{
    return transposeWidthUnits * getStyle().unitSize;
}
