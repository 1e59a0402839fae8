#pragma once

// The e-mail login page: asks for the address used for the purchase ("Enter your email (from
// your purchase)"), sends it in the download client's encrypted renew request, and tells the user
// to look for the mail with the download link. It works on the client of the page that opened it
// and listens to that client's replies; a subclass says how the page closes (closeLogin()) and how
// an unknown ticket is reported (showUnknownTicket()).
//
// States: no server key: line 1 "Error: Could not connect to server", every input disabled;
// ready: "Connected to server", the e-mail field and "Submit" enabled; pending (after a click
// that sent a request): "Please wait...", every input disabled until the reply; e-mail sent:
// the three success lines, the e-mail row disabled for good. A click with an empty field closes
// the page. An address the client refuses to send (no request leaves) says so in line 2 and the
// row stays enabled for another try; a hello reply ends a wait that only sent a hello.
//
// Layout, u the style's unit and w the width: the prompt (10, u/2, w - 20, u), the field
// (50, u/2 + u, w - 170, u), "Submit" 70 x u ten pixels right of the field in submitColour; the
// three status lines at (10, u/2 + 3u + k u, w - 20, u), k = 0, 1, 2. All
// labels in the optima face at labelFontShare of the unit.
//
// Message thread only; the client's replies arrive through its reply timer.

#include "online/TarvexClient.h"
#include "ui/toolkit/CorvButton.h"
#include "ui/toolkit/SectionComponent.h"

#include <array>
#include <memory>

class LoginComponent : public SectionComponent,
                       public juce::TextEditor::Listener,
                       public juce::Button::Listener,
                       public TarvexClient::Listener
{
public:
    static inline const juce::Colour pageColour { 0xffc8c8c8 };
    static inline const juce::Colour submitColour { 0xff48a448 };
    static inline const juce::Colour fieldTextColour { 0xff202020 };
    static constexpr float headerFactor = 0.75f;
    static constexpr float labelFontShare = 0.6f;
    static constexpr int submitWidth = 70;

    static constexpr const char* connectedText = "Connected to server";
    static constexpr const char* notConnectedText = "Error: Could not connect to server";
    static constexpr const char* waitText = "Please wait...";

    /** The client (not owned) must outlive the page; the page listens to it for its whole life. */
    LoginComponent (UiStyle& style, TarvexClient& client);
    ~LoginComponent() override;

    void resized() override;

    /** Return in the e-mail field clicks "Submit" (only while it is enabled). */
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;

    /** "Submit": the e-mail step. */
    void buttonClicked (juce::Button* button) override;

    /** Ends the login (the dialog closes). */
    virtual void closeLogin() = 0;

    /** Tells the user that the ticket is unknown. */
    virtual void showUnknownTicket() = 0;

    // The client's replies.
    void helloResult (bool ok) override;
    void renewResult (bool ok) override;
    void dataReceived (const juce::String& command, int status, juce::MemoryBlock& data) override;
    void noResponse() override;

    /** Line 1 (or, when empty, whether the client is connected) and lines 2 and 3; then the
        inputs as the state allows. */
    void showStatus (const juce::String& line1, const juce::String& line2, const juce::String& line3);

    juce::Label& getPrompt() const noexcept { return *prompt; }
    juce::TextEditor& getEmailField() const noexcept { return *emailField; }
    CorvButton& getSubmitButton() const noexcept { return *submitButton; }
    juce::Label& getStatusLine (int index) const noexcept { return *statusLines[(size_t) index]; }
    bool isRequestPending() const noexcept { return requestPending; }
    bool wasEmailSent() const noexcept { return emailSent; }

protected:
    TarvexClient& getClient() const noexcept { return client; }

private:
    TarvexClient& client;
    std::unique_ptr<juce::Label> prompt;
    std::array<std::unique_ptr<juce::Label>, 3> statusLines;
    std::unique_ptr<juce::TextEditor> emailField;
    std::unique_ptr<CorvButton> submitButton;
    bool emailSent = false;
    bool requestPending = false;

    void sendEmail();
    void enableInputs (bool emailStep);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoginComponent)
};
