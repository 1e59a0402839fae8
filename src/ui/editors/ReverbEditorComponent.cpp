/*
 * Shows the reverb in a rack slot and swaps in a new one when another response is wanted. The
 * "Generate" click and the timer's applyPendingResponse() both go through rebuildReverb(), then
 * refreshFromModule() reads the slot again. update() only starts the timer; the rebuilding waits
 * for a tick that finds the mouse buttons up. paint() draws the stored picture and does not ask
 * the module for it.
 */
#include "ui/editors/ReverbEditorComponent.h"

#include "ui/bridge/RandomModuleId.h"
#include "ui/bridge/ReverbSlot.h"
#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/CorvProgramList.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/SunkenPanel.h"

const juce::String ReverbEditorComponent::generateText { "Generate" };
const juce::String ReverbEditorComponent::generateTooltip { "Generate a new Reverb with the same settings" };
const juce::String ReverbEditorComponent::pictureTitle { "Reverberation" };

namespace
{
/** The layout in units, top to bottom. */
constexpr float reverbGridTopUnits = 2.5f;
constexpr int reverbGridUnitsHigh = 4;
constexpr int generateTopUnits = 7;
constexpr int generateUnitsWide = 3;
constexpr int pictureTopUnits = 8;
constexpr int pictureUnitsHigh = 3;
constexpr int reverbEditorCellsWide = 12;
} // namespace

ReverbEditorComponent::ReverbEditorComponent (UiContext& context, MainWindow& main, int slot)
    : AudioProcessorEditorMode2 (context, main, slot)
{
    generateButton = addButton (this, generateText, generateTooltip);
    addAndMakeVisible (*generateButton);
    context.getUserFolder ("Cabinets");
    // Virtual calls made from here, programChanged() among them, reach no override in a class
    // derived from this one, because the constructor is still running.
    refreshFromModule();
}

ReverbEditorComponent::~ReverbEditorComponent()
{
    // Stopped first, so that no tick can reach an editor whose parts are being taken down.
    stopTimer();
    picture = {};
    generateButton.reset();
}

void ReverbEditorComponent::paint (juce::Graphics& g)
{
    const int u = getStyle().unitSize;
    const int b = u / bandMarginsPerUnit;
    const int c = getWidth() - 2 * b;

    drawSunkenPanel (g, b, pictureTopUnits * u, c, pictureUnitsHigh * u, 0, false);

    // Inset by a pixel on each side, so the panel's outermost pixels stay uncovered. The picture
    // is stretched to the box without keeping its proportions, and the title is drawn afterwards
    // to lie on top.
    if (picture.isValid())
        g.drawImage (picture,
                     juce::Rectangle<int> (b + 1, pictureTopUnits * u + 1, c - 2, pictureUnitsHigh * u - 2).toFloat(),
                     juce::RectanglePlacement::stretchToFit);

    g.setColour (juce::Colour (titleColour));
    g.setFont (getStyle().optima);
    g.drawText (pictureTitle, b, pictureTopUnits * u, c, u, juce::Justification::centred, true);
}

void ReverbEditorComponent::resized()
{
    ProcessorEditor::resized();

    const int w = getWidth();
    const int u = getStyle().unitSize;
    const int b = u / bandMarginsPerUnit;

    // With u = 24 the grid covers 60 to 156, the button 168 to 192, and the picture's panel starts
    // at 192, so a change to one of the unit constants moves it against the others.
    if (auto* grid = getViewport())
        grid->setBounds (b, (int) (reverbGridTopUnits * (float) u), w - 2 * b, reverbGridUnitsHigh * u);

    generateButton->setBounds (w - generateUnitsWide * u - b, generateTopUnits * u, generateUnitsWide * u, u);
}

int ReverbEditorComponent::getPreferredWidth (int)
{
    const int u = getStyle().unitSize;
    return reverbEditorCellsWide * (u + u / bandMarginsPerUnit);
}

void ReverbEditorComponent::refreshFromModule()
{
    const auto reading = ReverbSlot::read (getContext().getRack(), getSlot());

    // Without a reverb in the slot, the name, program and picture shown last stay as they are.
    if (! reading.has_value())
        return;

    setName (reading->name);

    // Passing false keeps the selection silent: this only shows the module's state, whereas a
    // choice handled by listChanged() would set the module's program.
    if (auto* programs = getProgramList())
        programs->setSelectedIndex (ReverbSlot::programForRoomSize (reading->roomSize), false);

    // Called directly, since the silent selection above does not lead here through listChanged().
    programChanged();
    picture = reading->picture;
    repaint();
}

void ReverbEditorComponent::rebuildReverb (uint64_t variation)
{
    auto replacement = ReverbSlot::rebuild (getContext().getRack(), getSlot(), variation);

    if (replacement == nullptr)
        return;

    showReplacement (std::move (replacement));
    // resized() asks getViewport() afresh, so the grid the editor has after the replacement gets
    // its bounds.
    resized();

    // The control panel shows the new module's name and lays its rack out again.
    getMainWindow().refresh();
}

void ReverbEditorComponent::applyPendingResponse (bool mouseButtonDown)
{
    if (mouseButtonDown)
        return;

    if (const auto requested = ReverbSlot::pendingResponse (getContext().getRack(), getSlot()))
    {
        rebuildReverb (*requested);
        refreshFromModule();
    }

    // Asked again instead of stopping outright: if the rebuild gave nothing or another request
    // came in, the response still waits and the next tick tries again. While a button is down the
    // early return above keeps the timer running.
    if (! ReverbSlot::pendingResponse (getContext().getRack(), getSlot()))
        stopTimer();
}

void ReverbEditorComponent::buttonClicked (juce::Button* button)
{
    if (button != generateButton.get())
        return;

    // rebuildReverb() does not read the picture or the program again, so the refresh has to follow
    // it.
    rebuildReverb ((uint64_t) makeRandomModuleId());
    refreshFromModule();
}

void ReverbEditorComponent::update()
{
    AudioProcessorEditorMode2::update();

    // Starting a running timer begins its interval anew, so without the first test frequent
    // updates could keep putting off the tick.
    if (! isTimerRunning() && ReverbSlot::pendingResponse (getContext().getRack(), getSlot()))
        startTimer (pendingCheckIntervalMs);
}

void ReverbEditorComponent::timerCallback()
{
    const auto* mouse = juce::Desktop::getInstance().getMouseSource (0);
    // A missing mouse source counts as no button held, so it cannot block the rebuild.
    applyPendingResponse (mouse != nullptr && mouse->getCurrentModifiers().isAnyMouseButtonDown());
}
