#pragma once

// The content of the "Preferences" dialog: the label style ("Modern" or "Old School"), the font size
// (the layout rows of the window: the slider shows 50 - rows, from 20 to 25), the colour contrast
// (0 to 100), how many module editors the panel shows at once, "Restore preferences", "Restore
// patches" and "Restore MIDI Machines" (which ask first where they would write over the user's
// changes, and say when they are done: RestoreShippedFiles), and the data folder and log
// buttons, which show the log file in the file manager (or say in an "Error" box that its folder
// could not be opened). Every change is stored in the settings at once and applied to the open
// window; a style change rebuilds the control panel and reopens the dialog, on the next turn of
// the message loop, since the labels take their face when they are made.
//
// Layout (r the window's row height, W the width; k = r / 6, g = floor(1.6k + 0.5),
// d = round((W - g) 0.35), f = r + r / 12): labels at x f, d - r - k wide; controls at x d + k,
// W - g - d - k wide; rows r high from y k, r + k apart: style, font size, contrast, visibility,
// "Restore preferences" (control column); two button columns h = (W - g - d - 2k) / 2 wide at
// x d + 2k and d + 3k + h, at y 6r + 7k (patches, data folder) and 7r + 8k (MIDI machines, log).
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/main/CorvSlider.h"
#include "ui/main/RestoreShippedFiles.h"
#include "ui/toolkit/CorvList.h"
#include "ui/toolkit/SectionComponent.h"

#include <memory>

class MainComponent;

class PreferencesComponent : public SectionComponent,
                             public juce::Button::Listener,
                             public juce::Slider::Listener,
                             public CorvListListener
{
public:
    /** The dialog's title. */
    static const juce::String title;

    /** The ids of the lists' items. */
    enum class LabelStyle
    {
        modern = 1,
        oldSchool = 2
    };

    enum class Visibility
    {
        oneAtATime = 1,
        several = 2
    };

    /** The font size slider shows this minus the window's rows. */
    static constexpr int fontSizeSum = 50;

    /** The window and the context's collaborators must outlive the page. */
    PreferencesComponent (MainComponent& main, const UiContext& context);
    ~PreferencesComponent() override;

    void resized() override;
    int getNumRows() override;
    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void listChanged (CorvList& list) override;

    CorvList& getStyleList() noexcept { return styleList; }
    CorvList& getVisibilityList() noexcept { return visibilityList; }
    CorvSlider& getFontSizeSlider() noexcept { return fontSizeSlider; }
    CorvSlider& getContrastSlider() noexcept { return contrastSlider; }
    CorvButton& getRestorePreferencesButton() const noexcept { return *restorePreferencesButton; }
    CorvButton& getRestorePatchesButton() const noexcept { return *restorePatchesButton; }
    CorvButton& getRestoreMidiMachinesButton() const noexcept { return *restoreMidiMachinesButton; }
    CorvButton& getDataFolderButton() const noexcept { return *dataFolderButton; }
    CorvButton& getLogButton() const noexcept { return *logButton; }

private:
    void revealLogFile();

    MainComponent& main;
    UiContext context;
    std::unique_ptr<juce::Label> styleLabel;
    CorvList styleList;
    std::unique_ptr<juce::Label> fontSizeLabel;
    CorvSlider fontSizeSlider;
    std::unique_ptr<juce::Label> contrastLabel;
    CorvSlider contrastSlider;
    std::unique_ptr<juce::Label> visibilityLabel;
    CorvList visibilityList;
    std::unique_ptr<CorvButton> restorePatchesButton;
    std::unique_ptr<CorvButton> restoreMidiMachinesButton;
    std::unique_ptr<CorvButton> restorePreferencesButton;
    std::unique_ptr<CorvButton> dataFolderButton;
    std::unique_ptr<CorvButton> logButton;
    RestoreShippedFiles restorer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesComponent)
};

/** Shows a new preferences page in the window's dialog: "Preferences", closed by its round
    "Close" button or a click on the shade, on the panel colour, 1.5 times the standard height. */
void showPreferences (MainComponent& main, const UiContext& context);
