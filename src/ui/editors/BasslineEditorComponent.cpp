#include "ui/editors/BasslineEditorComponent.h"

#include "ui/editors/BasslinePedalComponent.h"
#include "ui/toolkit/UiStyle.h"

namespace
{
const juce::String highestCaptionText { "Highest Bass Pitch" };
const juce::String velocityCaptionText { "Bass Velocity Threshold" };
const juce::String octaveCaptionText { "Bass Octave Offset" };
const juce::String channelCaptionText { "Bass MIDI Channel" };
const juce::String pedalControllerCaptionText { "Pedal MIDI CC" };

constexpr int bassMidiChannels = 16;
constexpr int bassWidthUnits = 8;
constexpr int lowestBassOctaveOffset = -2;
constexpr int notesPerOctave = 12;
constexpr int octaveOfPitchZero = -2;
constexpr int highestMidiNote = 127;
} // namespace

const juce::String BasslineEditorComponent::modeListName { "Mode" };

BasslineEditorComponent::BasslineEditorComponent (UiContext& context, MainWindow& main, int slot)
    : MachineEditorComponent (context, main, slot),
      settings (context, slot)
{
    modeList = makeList (modeListName, { { "Bass Only, Auto", (int) Mode::bassOnlyAuto },
                                         { "Bass Only, Manual/Pedal", (int) Mode::bassOnlyPedal },
                                         { "Bass Split, Auto", (int) Mode::bassSplitAuto },
                                         { "Bass Split, Manual/Pedal", (int) Mode::bassSplitPedal } });
    highestCaption = makeCaption (highestCaptionText, true);
    highestValue = makeValueLabel (highestCaptionText, {}, true);
    highestKnob = makeKnob (highestCaptionText, "Set octaves to tranpose",
                            BasslineSettings::highestPitchKnobRange (buildEdition));
    velocityCaption = makeCaption (velocityCaptionText, true);
    velocityValue = makeValueLabel (velocityCaptionText, {}, true);
    velocityKnob = makeKnob (velocityCaptionText, "Set semitones to tranpose", { 1, highestMidiNote });
    octaveKnob = makeKnob (octaveCaptionText, {}, { lowestBassOctaveOffset, 0 });
    octaveCaption = makeCaption (octaveCaptionText, true);
    octaveValue = makeValueLabel (octaveCaptionText, {}, true);
    channelKnob = makeKnob (channelCaptionText, {}, { 1, bassMidiChannels });
    channelCaption = makeCaption (channelCaptionText, true);
    channelValue = makeValueLabel (channelCaptionText, {}, true);
    pedalControllerKnob =
        makeKnob (pedalControllerCaptionText, "Set the MIDI CC that your Splitter pedal use", { 1, highestMidiNote });
    pedalControllerCaption = makeCaption (pedalControllerCaptionText, true);
    pedalControllerValue = makeValueLabel (pedalControllerCaptionText, {}, true);
    pedal = std::make_unique<BasslinePedalComponent> (context, slot);
    addPedal (*pedal);
    refresh();
}

BasslineEditorComponent::~BasslineEditorComponent() = default;

int BasslineEditorComponent::modeId (bool onlyBass, bool autoMode) noexcept
{
    return (autoMode ? 0 : 1) + (onlyBass ? 1 : 3);
}

juce::String BasslineEditorComponent::noteName (int pitch)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    if (pitch < 0 || pitch > highestMidiNote)
        return {};

    return juce::String (names[pitch % notesPerOctave]) + juce::String (pitch / notesPerOctave + octaveOfPitchZero);
}

void BasslineEditorComponent::refresh()
{
    if (! settings.isPresent())
        return;

    using S = BasslineSetting;
    show (*modeList, modeId (settings.read (S::onlyBass) != 0, settings.read (S::autoMode) != 0));

    const int highest = settings.read (S::highestPitch);
    const int velocity = settings.read (S::velocityThreshold);
    const int octave = settings.read (S::octaveOffset);
    const int channel = settings.read (S::channel);
    const int pedalController = settings.read (S::pedalController);

    show (*highestValue, noteName (highest));
    show (*velocityValue, juce::String (velocity));
    show (*highestKnob, highest);
    show (*velocityKnob, velocity);
    show (*pedalControllerKnob, pedalController);
    show (*pedalControllerValue, juce::String (pedalController));
    show (*octaveKnob, octave);
    show (*octaveValue, juce::String (octave));
    show (*channelValue, juce::String (channel));
    show (*channelKnob, channel);
}

CorvList* BasslineEditorComponent::getModeList() const
{
    return modeList.get();
}

bool BasslineEditorComponent::isMachinePresent() const
{
    return settings.isPresent();
}

void BasslineEditorComponent::writeMode (int id)
{
    settings.write (BasslineSetting::onlyBass, id < (int) Mode::bassSplitAuto ? 1 : 0);
    settings.write (BasslineSetting::autoMode, id % 2 == 1 ? 1 : 0);
}

void BasslineEditorComponent::sliderValueChanged (juce::Slider* slider)
{
    const std::pair<juce::Slider*, BasslineSetting> knobs[] = {
        { pedalControllerKnob.get(), BasslineSetting::pedalController },
        { highestKnob.get(), BasslineSetting::highestPitch },
        { velocityKnob.get(), BasslineSetting::velocityThreshold },
        { octaveKnob.get(), BasslineSetting::octaveOffset },
        { channelKnob.get(), BasslineSetting::channel },
    };

    for (const auto& [knob, setting] : knobs)
    {
        if (knob == slider)
        {
            settings.write (setting, wholeValue (*knob));
            refresh();
            return;
        }
    }
}

void BasslineEditorComponent::resized()
{
    ProcessorEditor::resized();

    const int u = getStyle().unitSize;
    const float uf = (float) u;
    const int s = u / 6, q = u / 4, half = u / 2, w = getWidth();
    const int y1 = (int) ((float) s + 1.5f * uf);
    const int y2 = y1 + 2 * u;
    const int y3 = y2 + 2 * u;
    const int y4 = (int) ((float) (int) ((float) (y3 + u + s) + 1.6f * uf) - 1.6f * uf);
    const int y5 = y4 + half;
    const int y6 = y5 + 2 * u;
    const int x2 = (int) ((float) half + 2.5f * uf);
    const int x3 = (int) ((float) x2 + 2.5f * uf);
    const int knob = (int) (1.5f * uf);
    const int shortRow = (int) (0.8f * uf);
    const int knobColumn = (int) (2.5f * uf);

    place ({
        { highestCaption.get(), { half, y1, 2 * u, u } },
        { highestValue.get(), { half, y1 + u, 2 * u, u } },
        { velocityCaption.get(), { x2, y1, 2 * u, u } },
        { velocityValue.get(), { x2, y1 + u, 2 * u, u } },
        { octaveCaption.get(), { x3, y1, 2 * u, u } },
        { octaveValue.get(), { x3, y1 + u, 2 * u, u } },
        { highestKnob.get(), { (int) (0.78f * uf), y2, knob, knob } },
        { velocityKnob.get(), { (int) (3.25f * uf), y2, knob, knob } },
        { octaveKnob.get(), { (int) (5.7f * uf), y2, knob, knob } },
        { modeList.get(), { s, y3, w - 2 * s, u } },
        { pedal.get(), { (int) (4.5f * uf), (int) (0.8 * u + y4), 3 * u, 3 * u } },
        { channelCaption.get(), { q, y5, 2 * u, shortRow } },
        { channelValue.get(), { q, (int) ((float) y5 + 0.6f * uf), 2 * u, u } },
        { channelKnob.get(), { knobColumn, y5, knob, knob } },
        { pedalControllerCaption.get(), { q, y6, 2 * u, shortRow } },
        { pedalControllerValue.get(), { q, (int) ((float) y6 + 0.6f * uf), 2 * u, u } },
        { pedalControllerKnob.get(), { knobColumn, y6, knob, knob } },
    });
}

int BasslineEditorComponent::getPreferredWidth (int)
{
    return bassWidthUnits * getStyle().unitSize;
}
