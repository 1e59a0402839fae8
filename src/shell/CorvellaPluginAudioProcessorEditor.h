#pragma once

// The plug-in's editor window: installs the program's look and feel as JUCE's default and hosts
// the main window (MainComponent) over the controller's context, 1000 x 667 pixels, resizable with
// its aspect ratio held at 1.5. The window rides the processor's heartbeat.
// In the Standalone the wrapper's own windows keep JUCE's standard look (StandaloneWindowLook), and
// a resize stops at the screen's edges (OnScreenConstrainer), so the window's resize corner stays
// within reach.
// Built by the processor's createEditor and owned by the host's wrapper. Message thread only.

#include "shell/StandaloneWindowLook.h"
#include "ui/main/MainComponent.h"
#include "ui/toolkit/CorvLookAndFeel.h"
#include "ui/toolkit/OnScreenConstrainer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class CorvellaPluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int defaultWidth = 1000;
    static constexpr int defaultHeight = 667;
    static constexpr double aspectRatio = 1.5; // width / height

    /** The controller (with its style), the page records, the run's update check (may be null)
        and the heartbeat (may be null) are the processor's, which outlives the editor. The main
        window ticks after each of the heartbeat's beats while it lives. */
    CorvellaPluginAudioProcessorEditor (juce::AudioProcessor& processor, CorvellaInterface& controller,
                                        std::vector<PageRecord> pages, CorvUpdateChecker* updateCheck,
                                        ControllerHeartbeat* heartbeat = nullptr);
    ~CorvellaPluginAudioProcessorEditor() override;

    void resized() override;
    void parentHierarchyChanged() override;

    CorvLookAndFeel& getCorvLookAndFeel() noexcept { return lookAndFeel; }
    MainComponent* getMainComponent() const noexcept { return mainComponent.get(); }

    /** The Standalone's own windows' look; null in the other formats. */
    StandaloneWindowLook* getStandaloneWindowLook() const noexcept { return standaloneWindowLook.get(); }

    /** What runs first when the editor is deleted, before its windows go. Message thread. */
    void setClosingAction (std::function<void()> action) { closingAction = std::move (action); }

private:
    std::function<void()> closingAction;
    CorvLookAndFeel lookAndFeel;
    std::unique_ptr<StandaloneWindowLook> standaloneWindowLook;
    std::unique_ptr<OnScreenConstrainer> onScreenConstrainer; // the Standalone's
    std::unique_ptr<MainComponent> mainComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvellaPluginAudioProcessorEditor)
};
