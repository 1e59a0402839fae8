#include "ui/main/PreferencesComponent.h"

#include "ui/main/ControlPanelPage.h"
#include "ui/main/MainComponent.h"

#include <cmath>

namespace
{
constexpr float dialogHeightFactor = 1.5f;
constexpr double fontSizeMinimum = 20.0;
constexpr double fontSizeMaximum = 25.0;
constexpr double contrastScale = 100.0;
constexpr int gapsPerRow = 6;
constexpr float gapFactor = 1.6f;
constexpr float labelShare = 0.35f;
constexpr int labelIndentPerRow = 12;
const juce::String closeButtonText { "Close" };

/** Closes the dialog, replaces the control panel by a new one and opens the preferences again:
    what a new label face needs, since labels take their face when they are made. */
void rebuildWithNewLabels (MainComponent& main, const UiContext& context)
{
    main.closeDialog();

    if (auto* page = main.getPage())
        main.closePage (*page);

    main.showPage (makeControlPanel (main, context), false);
    showPreferences (main, context);
}
} // namespace

const juce::String PreferencesComponent::title { "Preferences" };

void showPreferences (MainComponent& main, const UiContext& context)
{
    main.showDialog (PreferencesComponent::title, std::make_unique<PreferencesComponent> (main, context),
                     closeButtonText, true, panelColour, dialogHeightFactor);
}

PreferencesComponent::PreferencesComponent (MainComponent& mainToUse, const UiContext& contextToUse)
    : SectionComponent (mainToUse.getStyle(), mainToUse.getStyle().palette[(size_t) UiStyle::baseColourIndex], {},
                        juce::Colours::transparentBlack, sectionHeaderFactor),
      main (mainToUse),
      context (contextToUse),
      styleLabel (addLabel ("Style", {})),
      styleList (main, "Style", true, false),
      fontSizeLabel (addLabel ("Font Size", {})),
      fontSizeSlider (*this, this, {}, fontSizeMinimum, fontSizeMaximum),
      contrastLabel (addLabel ("Colour contrast", {})),
      contrastSlider (*this, this, {}, 0.0, contrastScale),
      visibilityLabel (addLabel ("Plugin visibility", {})),
      visibilityList (main, "Plugin visibility", true, false),
      restorer (main, context)
{
    setComponentID (title);
    styleList.addListener (this);
    styleList.addItem ("Modern", (int) LabelStyle::modern);
    styleList.addItem ("Old School", (int) LabelStyle::oldSchool);
    addAndMakeVisible (styleList);

    visibilityList.addListener (this);
    visibilityList.addItem ("One plugin visible at any time", (int) Visibility::oneAtATime);
    visibilityList.addItem ("Multiple plugins visible", (int) Visibility::several);
    addAndMakeVisible (visibilityList);

    restorePatchesButton = addButton (this, "Restore patches", {});
    restoreMidiMachinesButton = addButton (this, "Restore MIDI Machines", {});
    restorePreferencesButton = addButton (this, "Restore preferences", {});
    dataFolderButton = addButton (this, juce::String (PELVANORE_PRODUCT_NAME) + " data folder", "Open the data folder");
    logButton = addButton (this, juce::String (PELVANORE_PRODUCT_NAME) + " log", "Open the log file");

    const auto& style = getStyle();
    styleList.selectItemWithId ((int) (style.useBebasForLabels ? LabelStyle::modern : LabelStyle::oldSchool), false);
    fontSizeSlider.getSlider().setValue (fontSizeSum - main.getNumLayoutRows(), juce::dontSendNotification);
    contrastSlider.getSlider().setValue ((1.0 - (double) style.shade) * contrastScale, juce::dontSendNotification);
    visibilityList.selectItemWithId (
        (int) (main.getOpenModules().areSeveralVisible() ? Visibility::several : Visibility::oneAtATime), false);
}

PreferencesComponent::~PreferencesComponent()
{
    styleList.removeListener (this);
    visibilityList.removeListener (this);
}

int PreferencesComponent::getNumRows()
{
    return 2;
}

void PreferencesComponent::resized()
{
    SectionComponent::resized();

    const int r = main.getRowHeight();
    const int w = getWidth();
    const int k = r / gapsPerRow;
    const int g = (int) std::floor (gapFactor * (float) k + 0.5f);
    const int d = (int) std::nearbyint ((float) (w - g) * labelShare);
    const int f = r + r / labelIndentPerRow;
    const int labelWidth = d - r - k;
    const int controlX = d + k;
    const int controlWidth = w - g - d - k;
    const auto rowY = [r, k] (int row) { return row * r + (row + 1) * k; };

    const struct
    {
        juce::Component* label;
        juce::Component* control;
    } rows[] = {
        { styleLabel.get(), &styleList },
        { fontSizeLabel.get(), &fontSizeSlider },
        { contrastLabel.get(), &contrastSlider },
        { visibilityLabel.get(), &visibilityList },
        { nullptr, restorePreferencesButton.get() },
    };

    for (int row = 0; row < (int) std::size (rows); ++row)
    {
        if (rows[row].label != nullptr)
            rows[row].label->setBounds (f, rowY (row), labelWidth, r);

        rows[row].control->setBounds (controlX, rowY (row), controlWidth, r);
    }

    const int h = (w - g - d - 2 * k) / 2;
    const int leftX = d + 2 * k;
    const int rightX = d + 3 * k + h;
    restorePatchesButton->setBounds (leftX, rowY (6), h, r);
    dataFolderButton->setBounds (rightX, rowY (6), h, r);
    restoreMidiMachinesButton->setBounds (leftX, rowY (7), h, r);
    logButton->setBounds (rightX, rowY (7), h, r);
}

//==============================================================================
void PreferencesComponent::sliderValueChanged (juce::Slider* slider)
{
    auto& settings = context.getSettings();

    if (slider == &fontSizeSlider.getSlider())
    {
        const int rows = fontSizeSum - juce::roundToInt (slider->getValue());
        settings.setValue (SettingsKeys::numLines, rows);
        context.getSession().saveSettings();
        main.setNumLayoutRows (rows);
        main.resized();
        main.refresh();
        main.repaint();
    }
    else if (slider == &contrastSlider.getSlider())
    {
        const double contrast = slider->getValue() / contrastScale;
        getStyle().shade = (float) (1.0 - contrast);
        settings.setValue (SettingsKeys::contrast, contrast);
        context.getSession().saveSettings();
        main.repaint();
    }
}

void PreferencesComponent::listChanged (CorvList& list)
{
    const int index = list.getSelectedIndex();
    const int id = index >= 0 ? list.getItem (index).id : -1;
    auto& settings = context.getSettings();

    if (&list == &visibilityList)
    {
        const bool several = id > (int) Visibility::oneAtATime;
        settings.setValue (SettingsKeys::pluginVisibility, id);
        context.getSession().saveSettings();
        auto& modules = main.getOpenModules();

        // A change of visibility opens every module's panel (several) or closes them all (one);
        // the same visibility chosen again ("Restore preferences" over the default) leaves the
        // panels as the user left them.
        if (several != modules.areSeveralVisible())
            for (int slot = 0; slot < OpenModuleState::numSlotFlags; ++slot)
                modules.setExpanded (slot, several);

        modules.setSeveralVisible (several);

        main.refresh();
    }
    else if (&list == &styleList)
    {
        getStyle().useBebasForLabels = id == (int) LabelStyle::modern;
        settings.setValue (SettingsKeys::labelStyle, id);
        context.getSession().saveSettings();

        // The rebuild deletes this page and the list that is reporting: it waits for the next turn
        // of the message loop, when neither is running any more. It holds nothing but the window,
        // whose own context it takes then: the editor and the plug-in may have gone by that turn.
        juce::Component::SafePointer<MainComponent> window (&main);
        juce::MessageManager::callAsync ([window] {
            if (auto* shownWindow = window.getComponent())
                rebuildWithNewLabels (*shownWindow, shownWindow->getContext());
        });
    }
}

void PreferencesComponent::buttonClicked (juce::Button* button)
{
    if (button == restorePreferencesButton.get())
    {
        contrastSlider.getSlider().setValue (SettingsValues::contrast.defaultValue * contrastScale,
                                             juce::sendNotificationSync);
        fontSizeSlider.getSlider().setValue (fontSizeSum - SettingsValues::numLines.defaultValue,
                                             juce::sendNotificationSync);
        visibilityList.selectItemWithId ((int) Visibility::several, true);
        styleList.selectItemWithId ((int) LabelStyle::modern, true);
    }
    else if (button == restorePatchesButton.get())
    {
        restorer.start (RestoreShippedFiles::Part::presetPatches);
    }
    else if (button == restoreMidiMachinesButton.get())
    {
        restorer.start (RestoreShippedFiles::Part::midiMachines);
    }
    else if (button == dataFolderButton.get() || button == logButton.get())
    {
        revealLogFile();
    }
}

void PreferencesComponent::revealLogFile()
{
    const auto logFile = context.getSession().getLogFile();
    const auto folder = logFile.getParentDirectory();

    // The folder that should hold a missing log; a file manager that cannot be started (none
    // installed, the desktop's opener missing) is said.
    const auto shown = logFile.existsAsFile() ? logFile : folder;

    if (logFile != juce::File() && shown.exists() && context.getLauncher().revealInFileManager (shown))
        return;

    main.showInfoBox ("Error", logFile != juce::File()
                                   ? "The folder " + folder.getFullPathName() + " could not be opened."
                                   : juce::String ("The program has no log file to show."));
}
