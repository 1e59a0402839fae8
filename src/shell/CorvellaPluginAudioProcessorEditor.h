#pragma once

// The plug-in's editor window: installs the program's look and feel as JUCE's default and hosts
// the window's one component, 1000 x 667 pixels, resizable with its aspect ratio held at 1.5.
// In the Standalone the wrapper's own window around the editor (its title bar with the "Options"
// button, the muted-input bar with "Settings...") keeps JUCE's standard look: the program's
// colours are made for the program's widgets, and JUCE's widgets in them would draw black text on
// black buttons. Built by the processor's createEditor and owned by the host's wrapper. Message
// thread only.

#include "ui/toolkit/CorvLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class CorvellaPluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int defaultWidth = 1000;
    static constexpr int defaultHeight = 667;
    static constexpr double aspectRatio = 1.5; // width / height

    /** The processor's style must outlive the editor. */
    CorvellaPluginAudioProcessorEditor (juce::AudioProcessor& processor, UiStyle& style);
    ~CorvellaPluginAudioProcessorEditor() override;

    void resized() override;
    void parentHierarchyChanged() override;

    CorvLookAndFeel& getCorvLookAndFeel() noexcept { return lookAndFeel; }
    juce::Component* getMainComponent() const noexcept { return mainComponent.get(); }

    /** The look given to the Standalone's window around the editor. */
    juce::LookAndFeel& getWrapperLookAndFeel() noexcept { return wrapperLookAndFeel; }

private:
    void releaseWrapperWindow();

    CorvLookAndFeel lookAndFeel;
    juce::LookAndFeel_V4 wrapperLookAndFeel;
    juce::Component::SafePointer<juce::Component> wrapperWindow;
    std::unique_ptr<juce::Component> mainComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvellaPluginAudioProcessorEditor)
};
