#pragma once

// The editor of a hosted plug-in (EditorKind::hostedPlugin): "Show" opens the plug-in's own editor
// in a window of its own, titled after the plug-in and the slot (or brings the open one to the
// front), for a plug-in without a user
// interface of its own the knobs of its parameters in that window, and for two or more programs the
// program list moves from the header band into the body, under the caption "Program". The window
// belongs to the slot's holder, not to this editor: it stays open when the editor is rebuilt and
// closes with the module.
//
// Layout, u the unit size, s = u/6, w the width: "Show" (s, 3u, w - 2s, u); with a program list
// the caption (s, 6u + 2s, w - 2s, u) and the list (s, 7u + 3s, w - 2s, u).
//
// Message thread only.

#include "ui/editors/ProcessorEditor.h"
#include "ui/editors/VSTPluginWindow.h"

#include <memory>

class ExternalProcessorEditor : public ProcessorEditor,
                                public juce::Button::Listener
{
public:
    static const juce::String showText;
    static const juce::String showTooltip;
    static const juce::String programText;

    /** The width it asks for at any height: preferredWidthUnits units. */
    static constexpr float preferredWidthUnits = 5.4f;

    ExternalProcessorEditor (UiContext& context, MainWindow& main, int slot);
    ~ExternalProcessorEditor() override;

    void resized() override;
    int getPreferredWidth (int height) override;

    /** The program list lies below "Show", under its caption, not on the band. */
    bool placesProgramListOnBand() const noexcept override { return false; }

    /** "Show": the rack opens the slot's module's window (its own editor, or its knobs), or
        brings it to the front. */
    void buttonClicked (juce::Button* button) override;

    CorvButton& getShowButton() const noexcept { return *showButton; }
    juce::Label& getProgramLabel() const noexcept { return *programLabel; }

private:
    std::unique_ptr<juce::Label> programLabel;
    std::unique_ptr<CorvButton> showButton;
    VSTPluginWindow::Factory windowFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalProcessorEditor)
};
