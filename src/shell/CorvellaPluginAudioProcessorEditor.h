#pragma once

// The plug-in's editor window: installs the program's look and feel as JUCE's default and hosts
// the window's one component, 1000 x 667 pixels, resizable with its aspect ratio held at 1.5.
// Built by the processor's createEditor and owned by the host's wrapper. Message thread only.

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

    CorvLookAndFeel& getCorvLookAndFeel() noexcept { return lookAndFeel; }
    juce::Component* getMainComponent() const noexcept { return mainComponent.get(); }

private:
    CorvLookAndFeel lookAndFeel;
    std::unique_ptr<juce::Component> mainComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvellaPluginAudioProcessorEditor)
};
