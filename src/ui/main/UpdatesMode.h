#pragma once

// The updates page: what the announced new version brings (one line each, centred, in the bebas
// face), "New Version" with the new version's logo beside "Your Current Version" with the running
// one's, and below them "Get it Now" with "Download" and "Stay with the old version" with
// "Continue". "Download" fetches the installation package ("app/" + UpdatePackage's file name)
// from the announced download server with the ticket of the setting "serverslot"; without a
// ticket it opens the e-mail login (CorvLoginComponent) on the page's own client, and a ticket
// check that succeeds clicks "Download" itself. While the request runs, the grey bar
// (MCProgressBar) takes the button's place and "Continue" is disabled; a package that arrives is
// checked to be a zip archive and saved (UpdatePackage::save) into the downloads folder
// (DownloadsFolder) or, when that fails, the user folder "Updates" ("Update was downloaded" says
// so); "Ready To Install" then stands in the button's place. The package is never opened.
// Every failure ends in one info box, after which "Continue" is enabled again, so that the user
// can always leave. "Continue" closes the topmost box and the page; the window builds its control
// panel again on its next tick.
//
// Recognition is stopped for the page's whole life (">>" when it opens, "<<" when it goes).
//
// Layout, u the style's unit, W the width, H the height, n the lines of news, int() truncating:
// line i (0, 2u + 4u i, W, 4u); y0 = 2u + 4u n + 4u: "New Version" (int(0.05 W), y0, int(0.4 W),
// int(1.5u)) with its logo (int(0.05 W), int(y0 + 1.5u), int(0.4 W), 2u); "Your Current Version"
// and its logo the same at int(0.55 W); y1 = int(y0 + 4.5u) + u: "Get it Now" (3u, y1, W, u);
// "Download", the bar and "Ready To Install" in one place (3u + int(0.2 W), y1, 5u, u); "Stay with
// the old version" (3u + W/2, y1, 20u, u); "Continue" (3u + int(0.2 W) + W/2, y1, 5u, u). Painted:
// one-pixel lines in 0xff555555 across the page at 13u and down its middle from there.
//
// Message thread only; the download runs on the client's thread and reaches the page through the
// client's reply timer.

#include "online/TarvexClient.h"
#include "online/UpdateMessage.h"
#include "ui/bridge/UiContext.h"
#include "ui/main/LogoComponent.h"
#include "ui/main/MCProgressBar.h"
#include "ui/toolkit/CorvButton.h"

#include <functional>
#include <memory>
#include <vector>

class MainComponent;

class UpdatesMode : public CorvComponent,
                    public juce::Button::Listener,
                    public TarvexClient::Listener
{
public:
    /** Where a package goes first: the downloads folder, or a default juce::File for none. */
    using FolderFinder = std::function<juce::File()>;

    static const juce::String pageName;
    static inline const juce::Colour lineColour { 0xff555555 };
    static constexpr const char* updatesFolderName = "Updates";
    static constexpr const char* downloadText = "Download";
    static constexpr const char* continueText = "Continue";
    static constexpr const char* readyText = "Ready To Install";

    /** The page of a new version whose package is named packageFileName (UpdatePackage); the
        client asks "http://" + the message's server. The window must outlive the page. Stops
        recognition. */
    UpdatesMode (MainComponent& mainWindow, const UpdateCheckerNewVersionMessage& message,
                 const juce::String& packageFileName, FolderFinder downloadsFolder);

    /** Starts recognition again, closes a login it opened and leaves its client. */
    ~UpdatesMode() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The Download and Continue buttons. */
    void buttonClicked (juce::Button* button) override;

    // The client's replies.
    void helloResult (bool ok) override;
    void renewResult (bool ok) override;
    void dataReceived (const juce::String& command, int status, juce::MemoryBlock& data) override;
    void noResponse() override;
    void progress (float fraction) override;

    /** The buttons and the bar as the package's state allows: "Download" while the save folder
        holds no file of the package's name, else "Ready To Install"; the bar while a request runs. */
    void updateStates();

    /** The e-mail login on the page's client, in the window's dialog. */
    void showLogin();

    TarvexClient& getClient() noexcept { return client; }
    CorvButton& getDownloadButton() const noexcept { return *downloadButton; }
    CorvButton& getContinueButton() const noexcept { return *continueButton; }
    MCProgressBar& getProgressBar() const noexcept { return *progressBar; }
    int getNumNewsLines() const noexcept { return (int) newsLabels.size(); }
    juce::Label& getNewsLine (int index) const noexcept { return *newsLabels[(size_t) index]; }
    juce::Label& getNewVersionLabel() const noexcept { return *newVersionLabel; }
    juce::Label& getCurrentVersionLabel() const noexcept { return *currentVersionLabel; }
    juce::Label& getGetItNowLabel() const noexcept { return *getItNowLabel; }
    juce::Label& getReadyLabel() const noexcept { return *readyLabel; }
    juce::Label& getStayLabel() const noexcept { return *stayLabel; }
    LogoComponent& getNewVersionLogo() const noexcept { return *newVersionLogo; }
    LogoComponent& getCurrentVersionLogo() const noexcept { return *currentVersionLogo; }
    const juce::String& getPackageFileName() const noexcept { return packageFileName; }
    const juce::File& getSavedFile() const noexcept { return savedFile; }

private:
    MainComponent& mainWindow;
    UiContext context;
    TarvexClient client; // first in, last out: the login page and the labels go before it
    const juce::String newVersion, packageFileName, productName;
    FolderFinder findDownloadsFolder;
    juce::File saveFolder, savedFile;
    juce::Component::SafePointer<juce::Component> login;

    std::vector<std::unique_ptr<juce::Label>> newsLabels;
    std::unique_ptr<juce::Label> newVersionLabel, currentVersionLabel, getItNowLabel, readyLabel, stayLabel;
    std::unique_ptr<CorvButton> downloadButton, continueButton;
    std::unique_ptr<MCProgressBar> progressBar;
    std::unique_ptr<LogoComponent> newVersionLogo, currentVersionLogo;

    int lineTop = 0; // 13u, where the painted lines start
    int lineX = 0;   // W/2

    void requestPackage();
    void savePackage (const juce::MemoryBlock& data);
    void requestEnded();
    void showInfo (const juce::String& title, const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatesMode)
};
