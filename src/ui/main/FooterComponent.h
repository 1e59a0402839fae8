#pragma once

// The strip of buttons along the top of the control panel: "Interface" (shows and hides the
// set-up column), "Preferences" (the preferences dialog), "Plugins" (the plug-in browser), "Help" (the interactive tour of the panel) and the update button, shown only when there is
// something to say about updates. Help blinks until the user has opened the tour from here (the
// setting "help-visited" below 2), Interface while the set-up column shows, the update button while
// a new version waits.
//
// The update button opens the updates page (MainComponent::showUpdates), or without a new version
// the maker's download page.
//
// What it reads lives elsewhere and is read again on every refresh: the main window's set-up column
// flag, failed check and posted update messages, and the setting "help-visited".
//
// Layout (W wide, H high, u the unit, m = u / 6, w = (W - 3m) / 12): every button u high at
// y = int(H - 1.2u); Interface at m, Preferences at m + w, Plugins at m + 2w, each w wide; Help
// w wide at W - m - w; the update button int(1.5w) wide at int(W - m - w - 1.5w). On 0xff303030.
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/toolkit/SectionComponent.h"

#include <functional>
#include <memory>

class MainComponent;

class FooterComponent : public SectionComponent,
                        public ControlPanelSection,
                        public juce::Button::Listener
{
public:
    static const juce::Colour groundColour;

    /** The window and the context's collaborators must outlive the footer. */
    FooterComponent (MainComponent& main, const UiContext& context);
    ~FooterComponent() override;

    /** Re-reads the window's flags, the update messages and "help-visited" into the buttons' texts,
        tooltips, visibility and blinking. */
    void refresh();
    void refreshSection (bool) override { refresh(); }

    void buttonClicked (juce::Button* button) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    int getNumRows() override;

    CorvButton& getInterfaceButton() const noexcept { return *interfaceButton; }
    CorvButton& getPluginsButton() const noexcept { return *pluginsButton; }
    CorvButton& getPreferencesButton() const noexcept { return *preferencesButton; }
    CorvButton& getHelpButton() const noexcept { return *helpButton; }
    CorvButton& getUpdateButton() const noexcept { return *updateButton; }

private:
    void openHelpTour();
    void openPreferences();
    void afterThisClick (std::function<void (MainComponent&)> action);

    MainComponent& main;
    UiContext context;
    std::unique_ptr<CorvButton> interfaceButton;
    std::unique_ptr<CorvButton> pluginsButton;
    std::unique_ptr<CorvButton> preferencesButton;
    std::unique_ptr<CorvButton> helpButton;
    std::unique_ptr<CorvButton> updateButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterComponent)
};
