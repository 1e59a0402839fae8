/*
 * Puts a piano keyboard on an editor panel and ties it to the engine through a link object. The
 * link is given a reference to the keyboard, so it is built after the keyboard and destroyed
 * before it. A resize lets the base place its own parts, then picks one of two layouts by the
 * panel's height in units.
 */
#include "ui/editors/KeyboardVisualization.h"

#include "ui/bridge/KeyboardEngineLink.h"
#include "ui/toolkit/CorvMidiKeyboardComponent.h"

const juce::String KeyboardVisualization::displayName { "Keyboard" };

namespace
{
constexpr double tallKeyUnits = 0.6;
constexpr double tallTopUnits = 1.4;
constexpr int tallMarginsPerUnit = 12;
constexpr int lowKeysPerUnit = 3;
constexpr double lowKeyboardWidthShare = 0.6;
} // namespace

KeyboardVisualization::KeyboardVisualization (UiContext& context, MainWindow& main)
    : Visualization (displayName, context, main)
{
    keyboard = std::make_unique<CorvMidiKeyboardComponent> (
        context.getStyle(), CorvMidiKeyboardComponent::Orientation::verticalFacingRight);
    addAndMakeVisible (*keyboard);
    keyboard->setLowestVisibleKey ((float) context.getPlayer().getTuning().lowestOpenPitch());
    link = std::make_unique<KeyboardEngineLink> (context, *keyboard);
}

KeyboardVisualization::~KeyboardVisualization()
{
    leaveEngine();
    link.reset();
    keyboard.reset();
}

void KeyboardVisualization::resized()
{
    ProcessorEditor::resized();

    const int u = getStyle().unitSize;
    const int w = getWidth(), h = getHeight();

    if ((float) h > lowPanelUnits * (float) u)
    {
        // Truncates: u = 24 gives 33.6, so the keyboard starts at 33, under keys 14.4 wide.
        const int top = (int) (tallTopUnits * u);
        keyboard->setKeyWidth ((float) (tallKeyUnits * u));
        keyboard->setBounds (u / tallMarginsPerUnit, top, w - u / bandMarginsPerUnit, h - top - u / bandMarginsPerUnit);
    }
    else
    {
        // The division is done in whole numbers before the cast: u = 20 gives keys 6 wide.
        keyboard->setKeyWidth ((float) (u / lowKeysPerUnit));
        keyboard->setBounds (w / 4, 0, (int) (lowKeyboardWidthShare * w), h);
    }
}

int KeyboardVisualization::getPreferredWidth (int)
{
    return preferredWidthUnits * getStyle().unitSize;
}
