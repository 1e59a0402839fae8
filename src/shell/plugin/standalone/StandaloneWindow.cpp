/*
 * Carries a menu choice from the popup's callback to its action through a short timer poll. The
 * callback stores the item and asks for a repaint, paintOverChildren() notes that paint, and
 * timerCallback() then runs the item once. The state saver is tied to one plug-in instance, so it
 * is dropped before a reset and made again after it.
 */
#include "shell/plugin/standalone/StandaloneWindow.h"

#include "shell/CorvellaPluginAudioProcessorEditor.h"
#include "shell/MCPlugin.h"
#include "shell/StandaloneStateFileStart.h"

namespace
{
constexpr int paintPollMs = 10;
} // namespace

StandaloneWindow::~StandaloneWindow()
{
    // No tick may arrive once the members it reads are being destroyed.
    stopTimer();
}

void StandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu menu;
    menu.addItem (audioSettingsItem, "Audio/MIDI Settings...");
    menu.addSeparator();
    menu.addItem (saveStateItem, "Save current state...");
    menu.addItem (loadStateItem, "Load a saved state...");
    menu.addSeparator();
    menu.addItem (resetStateItem, "Reset to default state");

    // The menu answers later, when the window may already be deleted; the safe pointer is null
    // then. Item 0 means the menu was dismissed without a choice.
    juce::Component::SafePointer<StandaloneWindow> window (this);
    menu.showMenuAsync (juce::PopupMenu::Options(), [window] (int item) {
        if (window == nullptr || item == 0)
            return;

        // The menu's window is gone: the whole window is painted again before the item runs.
        window->chosenItem = item;
        window->paintedSinceChoice = false;
        window->waitedMs = 0;
        window->repaint();
        window->startTimer (paintPollMs);
    });
}

void StandaloneWindow::paintOverChildren (juce::Graphics&)
{
    // Paints with no item waiting are ignored.
    if (chosenItem != 0)
        paintedSinceChoice = true;
}

void StandaloneWindow::timerCallback()
{
    waitedMs += paintPollMs;

    // With no paint, the ticks add up 10, 20, ... and the item runs at 500 ms all the same.
    if (! paintedSinceChoice && waitedMs < menuPaintWaitMs)
        return;

    // Timer and choice are cleared before the item runs, so it cannot run twice.
    stopTimer();
    const int item = chosenItem;
    chosenItem = 0;

    if (item == saveStateItem || item == loadStateItem)
        runStateFileItem (item);
    else if (item == resetStateItem)
        resetPlugin();
    else
        handleMenuResult (item);

    // Looked up only after the item has run, because a reset replaces the processor and its
    // editor.
    if (auto* editor = dynamic_cast<CorvellaPluginAudioProcessorEditor*> (pluginHolder->processor->getActiveEditor()))
        if (auto* look = editor->getStandaloneWindowLook())
            look->adoptOpenedDialog();
}

void StandaloneWindow::runStateFileItem (int item)
{
    auto* settings = pluginHolder->settings.get();

    if (settings == nullptr)
    {
        handleMenuResult (item);
        return;
    }

    // The chooser reads where it starts from the setting as it opens; the setting then keeps what
    // it held, until the user chooses a file.
    const auto* key = StandaloneStateFileStart::lastStateFileKey;
    // Kept apart from the value, so that a key that was absent is removed again rather than left
    // behind as an empty string.
    const bool stored = settings->containsKey (key);
    const auto last = settings->getValue (key);

    settings->setValue (key, StandaloneStateFileStart::chooseFor (*settings).getFullPathName());
    handleMenuResult (item);

    if (stored)
        settings->setValue (key, last);
    else
        settings->removeValue (key);
}

void StandaloneWindow::keepStateSaved (std::function<void()> saveState)
{
    stateSaving = std::move (saveState);
    watchPlugin();
}

void StandaloneWindow::resetPlugin()
{
    // The observer goes with the controller it watches.
    stateSaver = nullptr;
    // The base class swaps the plug-in here, so watchPlugin() must follow to find the new one.
    handleMenuResult (resetStateItem);
    watchPlugin();
}

void StandaloneWindow::watchPlugin()
{
    // The old observer goes before a new one is made, so two never watch at once.
    stateSaver = nullptr;

    if (auto* plugin = dynamic_cast<MCPlugin*> (pluginHolder->processor.get()); plugin != nullptr && stateSaving)
        stateSaver = std::make_unique<StandaloneStateSaver> (*plugin->getController(), stateSaving);
}
