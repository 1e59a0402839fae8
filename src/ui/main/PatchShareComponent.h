#pragma once

// "Share Your Patch", the dialog that shows the current patch as a share text ("[Corvella:" ...
// "]"), selected so that Ctrl+C copies it at once, with its length ("N characters"). For
// developers (the setting "developer" other than "0") a button makes a screenshot of the main
// window without the dialog: it closes the dialog, writes the picture as a new PNG file in the
// temporary folder (a file of a fresh name, created exclusively) and shows it in the file manager.
// Nothing is reported when the picture cannot be written.
//
// Size: 20r x 12r, r the window's row height. Layout (W x H, k = r / 6, h = int(0.75r)): the intro
// at (3k, 3k, W - 6k, h), the hint at (3k, r + 3k, W - 6k, h), the code at
// (3k, 2r + 5k, W - 6k, H - 3r - 8k), the length at (3k, H - r + k, W / 2, h), the screenshot
// button at (2W / 3 - 3k, H - r, W / 3, r).
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/SectionComponent.h"

class MainComponent;

class PatchShareComponent : public SectionComponent,
                            public juce::Button::Listener,
                            public juce::TextEditor::Listener
{
public:
    static constexpr int widthInRows = 20;
    static constexpr int heightInRows = 12;

    /** The window and the context's collaborators (with its PatchFiles) must outlive the dialog. */
    PatchShareComponent (MainComponent& main, const UiContext& context);
    ~PatchShareComponent() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

    /** Escape in the share text closes the dialog, as it does everywhere else in the window. */
    void textEditorEscapeKeyPressed (juce::TextEditor& editor) override;

    juce::TextEditor& getCodeEditor() const noexcept { return *codeEditor; }
    juce::Label& getIntroLabel() const noexcept { return *introLabel; }
    juce::Label& getHintLabel() const noexcept { return *hintLabel; }
    juce::Label& getLengthLabel() const noexcept { return *lengthLabel; }

    /** Null unless the setting "developer" is other than "0". */
    CorvButton* getScreenshotButton() const noexcept { return screenshotButton; }

    /** Writes the window's picture as a new PNG file in the folder; the file, or a default File
        when it could not be written. */
    static juce::File writeScreenshot (juce::Component& window, const juce::File& folder);

private:
    MainComponent& main;
    UiContext::Launcher& launcher;
    juce::Label* introLabel = nullptr;
    juce::Label* hintLabel = nullptr;
    juce::TextEditor* codeEditor = nullptr;
    juce::Label* lengthLabel = nullptr;
    CorvButton* screenshotButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchShareComponent)
};
