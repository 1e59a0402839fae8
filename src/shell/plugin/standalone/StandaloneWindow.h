#pragma once

// The Standalone's window: JUCE's Standalone window around the plug-in, whose "Options" menu opens
// its dialogs (the audio and MIDI settings, saving and loading a state) only once the menu has gone
// from the screen. The menu's window goes when the choice is made, but the editor under it keeps
// the menu's picture until it is painted again; the window so waits for its next paint (at most
// menuPaintWaitMs) before the dialog opens, and the dialog takes JUCE's standard look before it
// first paints (StandaloneWindowLook). The state's file chooser opens at the state file chosen last,
// or in a folder that exists (StandaloneStateFileStart), never with a missing folder's name typed.
// "Reset to default state" deletes the plug-in and makes a new one: the window's observer of the
// plug-in's patch choices (StandaloneStateSaver) goes before the old plug-in does and watches the
// new one, so that nothing is left holding a deleted controller.
//
// Built into the Standalone target only. Message thread only.

#include "shell/StandaloneStateSaver.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

class StandaloneWindow : public juce::StandaloneFilterWindow,
                         private juce::Timer
{
public:
    /** The menu's items, as the wrapper numbers them. */
    enum MenuItem
    {
        audioSettingsItem = 1,
        saveStateItem,
        loadStateItem,
        resetStateItem
    };

    static constexpr int menuPaintWaitMs = 500;

    using juce::StandaloneFilterWindow::StandaloneFilterWindow;
    ~StandaloneWindow() override;

    /** Notes the paint a chosen item waits for; draws nothing. */
    void paintOverChildren (juce::Graphics& g) override;

    /** Has saveState called whenever a patch is chosen in the window's plug-in: the one it holds
        now and each one that "Reset to default state" makes in its place. */
    void keepStateSaved (std::function<void()> saveState);

private:
    /** The "Options" button: the menu, whose choice waits for the window's next paint. */
    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;

    /** "Save current state..." or "Load a saved state...", whose file chooser starts where
        StandaloneStateFileStart says. */
    void runStateFileItem (int item);

    /** "Reset to default state": the plug-in made anew, its patch choices watched as the old
        one's were. */
    void resetPlugin();

    /** Watches the plug-in the window holds now, when a save was asked for. */
    void watchPlugin();

    int chosenItem = 0;
    bool paintedSinceChoice = false;
    int waitedMs = 0;

    std::function<void()> stateSaving;
    std::unique_ptr<StandaloneStateSaver> stateSaver; // watches the plug-in the window holds now
};
