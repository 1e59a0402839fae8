#pragma once

// The terms page: what a user meets first, before the control panel, until the terms of use of the
// running version are accepted. The product's logo at the top, the licence agreement in a read-only
// text box on a light ground, and the button "I Accept the Terms". Accepting records the version
// (UiContext::Session::acceptTerms(): the setting "eula-plugin", saved at once) and closes the
// page; the main window's next tick builds the control panel. The page logs "Show EULA" when it is
// first on screen and "Close EULA" when it goes after that: a page a host built and dropped unseen
// logs nothing.
//
// Layout (page width w, height h): the logo 0.4 w wide, centred, 30 px from the top; the text from
// g = round (0.175 w) down to 105 px above the bottom, 20 px in at each side; the button 200 x 25
// centred 20 px below the text. The header strip is made but given no place.
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/main/CorvHeaderComponent.h"
#include "ui/toolkit/FirstSight.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/ScalableSVG.h"

#include <memory>

class EULAComponent : public CorvComponent,
                      public juce::Button::Listener
{
public:
    static const juce::String acceptButtonText;

    /** The window shows the page and owns it; the session records the acceptance. */
    EULAComponent (MainWindow& mainWindow, UiContext::Session& sessionToUse);

    /** Logs "Close EULA" when the page was seen, and repaints the window. */
    ~EULAComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** "I Accept the Terms": the acceptance is recorded and the page closes itself. */
    void buttonClicked (juce::Button* button) override;

    /** The agreement as the text box shows it. */
    static juce::String makeAgreementText (const juce::String& productName);

    juce::TextEditor& getText() noexcept { return *text; }
    juce::Button& getAcceptButton() noexcept { return *acceptButton; }
    ScalableSVG* getLogo() noexcept { return logo.get(); }

private:
    MainWindow& main;
    UiContext::Session& session;
    FirstSight sight;
    CorvHeaderComponent header;
    std::unique_ptr<juce::TextEditor> text;
    std::unique_ptr<CorvButton> acceptButton;
    std::unique_ptr<ScalableSVG> logo; // null when the archive has no logo

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EULAComponent)
};
