/*
 * Edits the settings of a bassline machine in one slot through a mode list, five knobs with value
 * labels, and a pedal. The settings are the single source of what is shown: the constructor builds
 * the controls and fills them with refresh(), and a knob change is written to the settings and
 * then read back through refresh(). The mode list packs two stored flags into one id, which
 * modeId() builds and writeMode() takes apart. Positions are kept as unit formulas and become
 * pixels in resized().
 */
#include "ui/editors/BasslineEditorComponent.h"

#include "ui/editors/BasslinePedalComponent.h"
#include "ui/toolkit/UiStyle.h"
#include "ui/toolkit/UnitLayout.h"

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
// Pitch 0 is named C-2, which makes pitch 60 C3: 60 / 12 = 5, and 5 - 2 = 3.
constexpr int octaveOfPitchZero = -2;
constexpr int highestMidiNote = 127;

/** The editor's places under the header band, in units u of the editor of width W: three columns
    of caption, value and knob, the mode list, then the channel and pedal rows beside the pedal. */
namespace BasslineLayout
{
using UnitLayout::Length;
using UnitLayout::Measure;
using UnitLayout::Place;
using UnitLayout::Term;
constexpr Measure u = UnitLayout::unit, W = UnitLayout::width;
constexpr Term s = u / 6, quarter = u / 4, half = u / 2;

constexpr Length captionRow = s + 1.5f * u;
constexpr Length knobRow = captionRow + 2 * u;
constexpr Length modeRow = knobRow + 2 * u;
// The 1.6u term and its ceiled counterpart cancel except for a fraction of a pixel: at u = 32 that
// is 51.2 - 52 = -0.8. Both rows below the mode list and the pedal hang from this value, so they
// shift together.
constexpr Length pedalTop = modeRow + u + s + 1.6f * u - ceiled (1.6f * u);
constexpr Length channelRow = pedalTop + half;
constexpr Length pedalControllerRow = channelRow + 2 * u;
// Columns start at 0.5u, 3u and 5.5u. Each is 2u wide, which leaves gaps of 0.5u, and the last
// ends at 7.5u inside the preferred width of 8u.
constexpr Length velocityColumn = half + 2.5f * u;
constexpr Length octaveColumn = velocityColumn + 2.5f * u;
constexpr Length knobColumn = 2.5f * u;
constexpr Length knob = 1.5f * u;
constexpr Length captionHeight = 0.8f * u;
constexpr Length valueDrop = 0.6f * u;

constexpr Place highestCaption { half, captionRow, 2 * u, u };
constexpr Place highestValue { half, captionRow + u, 2 * u, u };
constexpr Place velocityCaption { velocityColumn, captionRow, 2 * u, u };
constexpr Place velocityValue { velocityColumn, captionRow + u, 2 * u, u };
constexpr Place octaveCaption { octaveColumn, captionRow, 2 * u, u };
constexpr Place octaveValue { octaveColumn, captionRow + u, 2 * u, u };
// The knobs are 1.5u wide under captions 2u wide, so their left edges are set in to bring the
// centres close: 3.25u + 0.75u = 4u matches the middle of the velocity column, 3u + 1u.
constexpr Place highestKnob { 0.78f * u, knobRow, knob, knob };
constexpr Place velocityKnob { 3.25f * u, knobRow, knob, knob };
constexpr Place octaveKnob { 5.7f * u, knobRow, knob, knob };
constexpr Place modeList { s, modeRow, W - 2 * s, u };
// Starts at 4.5u because the channel and pedal controller knobs beside it reach from 2.5u to 4u.
constexpr Place pedal { 4.5f * u, pedalTop + 0.8 * u, 3 * u, 3 * u };
constexpr Place channelCaption { quarter, channelRow, 2 * u, captionHeight };
// The value box begins 0.6u below a caption box 0.8u high, so the two overlap by 0.2u. It ends
// 1.6u into a row 2u tall, clear of the next caption.
constexpr Place channelValue { quarter, channelRow + valueDrop, 2 * u, u };
constexpr Place channelKnob { knobColumn, channelRow, knob, knob };
constexpr Place pedalControllerCaption { quarter, pedalControllerRow, 2 * u, captionHeight };
constexpr Place pedalControllerValue { quarter, pedalControllerRow + valueDrop, 2 * u, u };
constexpr Place pedalControllerKnob { knobColumn, pedalControllerRow, knob, knob };
} // namespace BasslineLayout
} // namespace

const juce::String BasslineEditorComponent::modeListName { "Mode" };

BasslineEditorComponent::BasslineEditorComponent (UiContext& context, MainWindow& main, int slot)
    : MachineEditorComponent (context, main, slot),
      settings (context, slot)
{
    // The item ids have to equal what modeId() returns, since refresh() selects by that id and
    // writeMode() decodes it.
    modeList = makeList (modeListName, { { "Bass Only, Auto", (int) Mode::bassOnlyAuto },
                                         { "Bass Only, Manual/Pedal", (int) Mode::bassOnlyPedal },
                                         { "Bass Split, Auto", (int) Mode::bassSplitAuto },
                                         { "Bass Split, Manual/Pedal", (int) Mode::bassSplitPedal } });
    highestCaption = makeCaption (highestCaptionText, true);
    highestValue = makeValueLabel (highestCaptionText, {}, true);
    // This range is the only one that depends on the build edition; the other knobs have fixed
    // limits.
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
    // Has to stay after the controls are made, because refresh() dereferences the list, the knobs
    // and the value labels.
    refresh();
}

BasslineEditorComponent::~BasslineEditorComponent() = default;

// Auto modes get odd ids and manual modes even ones; bass only takes 1 and 2, split takes 3 and 4.
// Split with auto gives 0 + 3 = 3. A change to this numbering must be matched in writeMode() and
// in the Mode values.
int BasslineEditorComponent::modeId (bool onlyBass, bool autoMode) noexcept
{
    return (autoMode ? 0 : 1) + (onlyBass ? 1 : 3);
}

juce::String BasslineEditorComponent::noteName (int pitch)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // Keeps the table index within 0 to 11 and gives an empty text for a pitch outside MIDI's
    // range. The top pitch 127 is still named: 127 % 12 = 7 is G and 127 / 12 - 2 = 8, so G8.
    if (pitch < 0 || pitch > highestMidiNote)
        return {};

    return juce::String (names[pitch % notesPerOctave]) + juce::String (pitch / notesPerOctave + octaveOfPitchZero);
}

void BasslineEditorComponent::refresh()
{
    // Without a machine there is nothing to read, so the controls keep what they showed last.
    if (! settings.isPresent())
        return;

    using S = BasslineSetting;
    show (*modeList, modeId (settings.read (S::onlyBass) != 0, settings.read (S::autoMode) != 0));

    const int highest = settings.read (S::highestPitch);
    const int velocity = settings.read (S::velocityThreshold);
    const int octave = settings.read (S::octaveOffset);
    const int channel = settings.read (S::channel);
    const int pedalController = settings.read (S::pedalController);

    // Label and knob of a setting are fed from the same read above, so they cannot disagree within
    // one refresh.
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

// Reverses modeId(): the ids below bassSplitAuto mean bass only, and an odd id means auto. Id 2
// therefore writes onlyBass 1 and autoMode 0.
void BasslineEditorComponent::writeMode (int id)
{
    settings.write (BasslineSetting::onlyBass, id < (int) Mode::bassSplitAuto ? 1 : 0);
    settings.write (BasslineSetting::autoMode, id % 2 == 1 ? 1 : 0);
}

void BasslineEditorComponent::sliderValueChanged (juce::Slider* slider)
{
    // Pairs each knob with its setting by pointer. A new knob needs an entry here, as a slider
    // that matches none of them writes nothing.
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
            // Reads the settings back after the write, so the value label follows the knob.
            refresh();
            return;
        }
    }
}

void BasslineEditorComponent::resized()
{
    ProcessorEditor::resized();

    namespace L = BasslineLayout;
    // Measured on every call, since the unit size and the editor's bounds may have changed. Of the
    // places below, only the mode list stretches with the width.
    const auto m = UnitLayout::measuresOf (getStyle().unitSize, getWidth(), getHeight());

    place ({
        { highestCaption.get(), L::highestCaption.bounds (m) },
        { highestValue.get(), L::highestValue.bounds (m) },
        { velocityCaption.get(), L::velocityCaption.bounds (m) },
        { velocityValue.get(), L::velocityValue.bounds (m) },
        { octaveCaption.get(), L::octaveCaption.bounds (m) },
        { octaveValue.get(), L::octaveValue.bounds (m) },
        { highestKnob.get(), L::highestKnob.bounds (m) },
        { velocityKnob.get(), L::velocityKnob.bounds (m) },
        { octaveKnob.get(), L::octaveKnob.bounds (m) },
        { modeList.get(), L::modeList.bounds (m) },
        { pedal.get(), L::pedal.bounds (m) },
        { channelCaption.get(), L::channelCaption.bounds (m) },
        { channelValue.get(), L::channelValue.bounds (m) },
        { channelKnob.get(), L::channelKnob.bounds (m) },
        { pedalControllerCaption.get(), L::pedalControllerCaption.bounds (m) },
        { pedalControllerValue.get(), L::pedalControllerValue.bounds (m) },
        { pedalControllerKnob.get(), L::pedalControllerKnob.bounds (m) },
    });
}

// The height plays no part, because the columns are fixed in units: u = 40 asks for 320 pixels.
int BasslineEditorComponent::getPreferredWidth (int)
{
    return bassWidthUnits * getStyle().unitSize;
}
