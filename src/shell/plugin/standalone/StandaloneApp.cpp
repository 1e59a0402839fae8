// The Standalone application: JUCE's Standalone window around the plug-in (StandaloneWindow, whose
// "Options" menu is gone from the screen before its dialogs open), with the program's own
// settings file (shell/StandaloneSettings.h: beside the plug-in's settings, the input heard from
// the first start), in which the plug-in's state is saved again after each patch load
// (shell/StandaloneStateSaver.h, kept by the window for whichever plug-in it holds). Built into the Standalone target only, which sets
// JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP so that JUCE's wrapper takes this application instead of
// its own; JUCE's audio devices offer ALSA and JACK.
//
// Message thread.

#include "shell/plugin/standalone/StandaloneWindow.h"

#include "shell/MCPlugin.h"
#include "shell/StandaloneSettings.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace
{
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
        : settings (StandaloneSettings::open (JucePlugin_Name, settingsLogLines))
    {
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Written at once, so the choice is there however this run ends.
        if (StandaloneSettings::hearInputUnlessChosen (*settings))
            settings->saveIfNeeded();

        window = std::make_unique<StandaloneWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.get(), false);
        window->setVisible (true);

        // The settings were opened before the plug-in and its log.
        if (auto* plugin = dynamic_cast<MCPlugin*> (window->pluginHolder->processor.get()))
            for (const auto& line : settingsLogLines)
                plugin->getController()->writeLog (line);

        window->keepStateSaved ([this] {
            window->pluginHolder->savePluginState();
            settings->saveIfNeeded();
        });
    }

    void shutdown() override
    {
        window = nullptr;
        settings->saveIfNeeded();
    }

    /** The quit command: the plug-in's state is kept, and the application ends once no dialog
        is open. */
    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        quitWhenNoDialogIsOpen();
    }

private:
    /** A dialog still open (the audio settings, a file chooser) is dismissed first. Its dismissal
        reaches it through the message loop, so the question is asked again from there, after it. */
    void quitWhenNoDialogIsOpen()
    {
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::MessageManager::callAsync ([this] { quitWhenNoDialogIsOpen(); });
        else
            quit();
    }

    juce::StringArray settingsLogLines; // what opening the settings has to log
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<StandaloneWindow> window;
};
} // namespace

JUCE_CREATE_APPLICATION_DEFINE (StandaloneApp)
