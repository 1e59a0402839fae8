#include "ui/editors/MachinePedalComponent.h"

#include "ui/toolkit/UiStyle.h"

namespace
{
constexpr int pedalQuartersPerUnit = 4;
constexpr float pedalHeightUnits = 3.0f;
constexpr float pedalUpTopUnits = 0.1f;
constexpr float pedalUpTopInsetQuarters = 2.5f;
constexpr float pedalBottomInsetQuarters = 3.0f;
} // namespace

MachinePedalComponent::MachinePedalComponent (UiContext& contextToUse, std::unique_ptr<MachineSettings> settingsToUse)
    : CorvComponent (contextToUse.getStyle()),
      context (contextToUse),
      settings (std::move (settingsToUse))
{
    const auto pedal = settings->readPedal();
    shownDown = pedal.has_value() && pedal->down;
}

MachinePedalComponent::~MachinePedalComponent() = default;

void MachinePedalComponent::update()
{
    const auto pedal = settings->readPedal();
    const bool down = pedal.has_value() && pedal->down;

    if (down == shownDown)
        return;

    shownDown = down;
    repaint();
}

void MachinePedalComponent::mouseUp (const juce::MouseEvent&)
{
    if (const auto pedal = settings->readPedal())
        context.getSession().sendMidiMessage (MachineSettings::pedalToggle (*pedal));
}

void MachinePedalComponent::paint (juce::Graphics& g)
{
    const auto& picture = shownDown ? heldPicture : upPicture;

    if (picture.isValid())
        g.drawImageAt (picture, 0, 0);
}

void MachinePedalComponent::resized()
{
    const int u = getStyle().unitSize;
    const auto q = (float) (u / pedalQuartersPerUnit);

    if (getWidth() <= 0 || getHeight() <= 0)
    {
        heldPicture = {};
        upPicture = {};
        return;
    }

    heldPicture = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    upPicture = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);

    juce::Graphics held (heldPicture);
    drawHeld (held, q, (float) u);
    juce::Graphics up (upPicture);
    drawUp (up, q, (float) u);
}

void MachinePedalComponent::drawHeld (juce::Graphics& g, float q, float u) const
{
    const int qi = (int) q;
    g.setColour (juce::Colour (heldColour));
    g.fillRect (3 * qi, 0, getWidth() - 6 * qi, (int) (pedalHeightUnits * u));
}

void MachinePedalComponent::drawUp (juce::Graphics& g, float q, float u) const
{
    const auto w = (float) getWidth();
    const float top = pedalUpTopUnits * u;
    const float bottom = pedalHeightUnits * u;

    juce::Path plate;
    plate.startNewSubPath (pedalUpTopInsetQuarters * q, top);
    plate.lineTo (w - pedalUpTopInsetQuarters * q, top);
    plate.lineTo (w - pedalBottomInsetQuarters * q, bottom);
    plate.lineTo (pedalBottomInsetQuarters * q, bottom);
    plate.closeSubPath();

    const auto middle = (float) (getWidth() / 2);
    g.setGradientFill (juce::ColourGradient (juce::Colour (upTopColour), middle, top, juce::Colour (heldColour), middle,
                                             bottom, false));
    g.fillPath (plate);
}
