#include "ui/main/FooterComponent.h"

#include "ui/main/MainComponent.h"
#include "ui/main/PluginBrowser.h"
#include "ui/main/PreferencesComponent.h"
#include "ui/toolkit/HelpComponent.h"

namespace
{
constexpr int footerGapsPerUnit = 6;
constexpr int buttonsPerWidth = 12;
constexpr int marginsPerWidth = 3;
constexpr double buttonTopFromBottomInUnits = 1.2;
constexpr float updateButtonWidthFactor = 1.5f;

const juce::String updateAvailableText { "Update available!" };
const juce::String checkForUpdateText { "Check for update" };
const juce::String updateAvailableTooltip { "Good news! An update has been released with new features and/or other "
                                            "improvements over this version." };
const juce::String checkFailedTooltip { "The automatic update server could not be reached (probably because the host "
                                        "is sandboxed). Click here to manually check for a version newer than " };
const juce::String setupShownTooltip { "When you are all set, hide the left column for a better screen layout." };
const juce::String setupHiddenTooltip { "Setup your audio-interface, external MIDI-controller and adjust looks." };

bool hasNewVersion (const std::vector<UpdateMessage::Ptr>& messages)
{
    for (const auto& message : messages)
        if (message != nullptr && message->kind() == UpdateMessage::Kind::newVersion)
            return true;

    return false;
}
} // namespace

const juce::Colour FooterComponent::groundColour { 0xff303030 };

FooterComponent::FooterComponent (MainComponent& mainToUse, const UiContext& contextToUse)
    : SectionComponent (mainToUse.getStyle(), mainToUse.getStyle().palette[(size_t) UiStyle::baseColourIndex], {},
                        juce::Colours::transparentBlack, sectionHeaderFactor),
      main (mainToUse),
      context (contextToUse)
{
    setOpaque (true);

    interfaceButton = addButton (this, "Interface", "Show Audio/MIDI device settings");
    pluginsButton = addButton (this, "Plugins", "Add 3rd party plugins");
    preferencesButton = addButton (this, "Preferences", "Adjust user interface");
    helpButton = addButton (this, "Help", "Introduction and interactive walkthrough");
    updateButton = addButton (this, "New update available!", updateAvailableTooltip);

    interfaceButton->setComponentID ("interface");
    pluginsButton->setComponentID ("plugins");
    preferencesButton->setComponentID ("preferences");
    helpButton->setComponentID ("help");
    updateButton->setComponentID ("update");

    refresh();
}

FooterComponent::~FooterComponent() = default;

void FooterComponent::refresh()
{
    const auto helpVisited = (int) SettingsValues::read (context.getSettings(), SettingsValues::helpVisited);
    helpButton->setBlinking (helpVisited < WindowSettings::helpTourOpened);

    const bool updateAvailable = hasNewVersion (main.getUpdateMessages());
    updateButton->setBlinking (updateAvailable);
    updateButton->setVisible (updateAvailable || main.hasUpdateCheckFailed());
    updateButton->setButtonText (updateAvailable ? updateAvailableText : checkForUpdateText);
    updateButton->setTooltip (updateAvailable ? updateAvailableTooltip
                                              : checkFailedTooltip + context.getSession().getProgramVersion() + ".");

    const bool setup = main.isSetupColumnVisible();
    interfaceButton->setTooltip (setup ? setupShownTooltip : setupHiddenTooltip);
    interfaceButton->setBlinking (setup);
}

void FooterComponent::paint (juce::Graphics& g)
{
    g.fillAll (groundColour);
}

void FooterComponent::resized()
{
    SectionComponent::resized();

    const int u = getStyle().unitSize;
    const int width = getWidth();
    const int m = u / footerGapsPerUnit;
    const int w = (width - marginsPerWidth * m) / buttonsPerWidth;
    const int y = (int) ((double) getHeight() - buttonTopFromBottomInUnits * (double) u);

    interfaceButton->setBounds (m, y, w, u);
    preferencesButton->setBounds (m + w, y, w, u);
    pluginsButton->setBounds (m + 2 * w, y, w, u);
    helpButton->setBounds (width - m - w, y, w, u);

    const auto updateWidth = updateButtonWidthFactor * (float) w;
    updateButton->setBounds ((int) ((float) (width - m - w) - updateWidth), y, (int) updateWidth, u);
}

int FooterComponent::getNumRows()
{
    return 1;
}

//==============================================================================
void FooterComponent::buttonClicked (juce::Button* button)
{
    if (button == interfaceButton.get())
    {
        main.setSetupColumnVisible (! main.isSetupColumnVisible());
        main.refresh();
    }
    else if (button == preferencesButton.get())
    {
        showPreferences (main, context);
    }
    else if (button == helpButton.get())
    {
        openHelpTour();
    }
    else if (button == pluginsButton.get())
    {
        afterThisClick ([pageContext = context] (MainComponent& window) {
            window.showPage (std::make_unique<PluginBrowser> (window, pageContext), false);
        });
    }
    else if (button == updateButton.get())
    {
        afterThisClick ([] (MainComponent& window) { window.showUpdates (false); });
    }
}

void FooterComponent::afterThisClick (std::function<void (MainComponent&)> action)
{
    // The page replaces the panel that holds this footer: on the next turn of the message loop,
    // after this click has returned.
    juce::Component::SafePointer<MainComponent> window (&main);
    juce::MessageManager::callAsync ([window, action = std::move (action)] {
        if (window != nullptr)
            action (*window);
    });
}

void FooterComponent::openHelpTour()
{
    if (main.getHelpOverlay() != nullptr)
        main.closeSecondaryPage();

    main.getCloseButton().setVisible (false);

    // The panel is laid out afresh with the set-up column open, so that the tour can show it. The
    // current patch is left as it is: reloading it here would lose the user's unsaved changes.
    main.setSetupColumnVisible (false);
    main.refresh();
    main.setSetupColumnVisible (true);
    main.refresh();

    std::unique_ptr<CorvComponent> help (main.showHelp (0));
    auto* shownHelp = help.get();

    if (help != nullptr)
        main.showHelpOverlay (std::move (help));

    main.getCloseButton().toFront (false);
    main.getCloseButton().setVisible (true);

    context.getSettings().setValue (SettingsKeys::helpVisited, WindowSettings::helpTourOpened);
    context.getSession().saveSettings();

    if (shownHelp != nullptr)
        shownHelp->grabKeyboardFocus();
}
