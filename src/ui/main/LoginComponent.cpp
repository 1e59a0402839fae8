#include "ui/main/LoginComponent.h"

namespace
{
constexpr int labelLeft = 10;
constexpr int labelMargin = 20;
constexpr int fieldLeft = 50;
constexpr int fieldRightMargin = 170;
constexpr int submitGap = 10;
constexpr int rowsBeforeStatus = 3;

const juce::String successLines[] = {
    "Success! A download ticket was sent to your email",
    "Please find the download link in your email inbox",
    "(check your spam filter if you cannot find the email)",
};

juce::String refusalText (TarvexClient::RenewStart start)
{
    switch (start)
    {
        case TarvexClient::RenewStart::invalidAddress:
            return RenewBody::invalidAddressMessage;
        case TarvexClient::RenewStart::noRandomness:
        case TarvexClient::RenewStart::encryptionFailed:
            return "Error: Could not prepare the request, please try again";
        case TarvexClient::RenewStart::sent:
        case TarvexClient::RenewStart::busy:
        case TarvexClient::RenewStart::noServerKey:
            break;
    }

    return {};
}
} // namespace

LoginComponent::LoginComponent (UiStyle& styleToUse, TarvexClient& clientToUse)
    : SectionComponent (styleToUse, pageColour, {}, pageColour, headerFactor),
      client (clientToUse)
{
    prompt = addLabel ("Enter your email (from your purchase)", {});

    for (auto& line : statusLines)
        line = addLabel ({}, {});

    emailField =
        addTextEditor ({}, (float) getStyle().unitSize, {}, true, false, juce::Colours::white, fieldTextColour);
    emailField->addListener (this);

    submitButton = addButton (this, "Submit", {});
    submitButton->setColour (juce::TextButton::buttonColourId, submitColour);

    showStatus ({}, {}, {});
    client.addListener (this);
}

LoginComponent::~LoginComponent()
{
    client.removeListener (this);
    emailField->removeListener (this);
}

void LoginComponent::resized()
{
    SectionComponent::resized();

    const int u = getStyle().unitSize;
    const int w = getWidth();
    int y = u / 2;

    const auto font = getStyle().optima.withHeight (labelFontShare * (float) u);
    prompt->setFont (font);
    prompt->setBounds (labelLeft, y, w - labelMargin, u);
    emailField->setBounds (fieldLeft, y + u, w - fieldRightMargin, u);
    submitButton->setBounds (emailField->getRight() + submitGap, y + u, submitWidth, u);
    y += rowsBeforeStatus * u;

    for (auto& line : statusLines)
    {
        line->setFont (font);
        line->setBounds (labelLeft, y, w - labelMargin, u);
        y += u;
    }
}

//==============================================================================
void LoginComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == emailField.get() && submitButton->isEnabled())
        submitButton->triggerClick();
}

void LoginComponent::buttonClicked (juce::Button* button)
{
    if (button == submitButton.get())
        sendEmail();
}

void LoginComponent::sendEmail()
{
    if (emailField->getText().isEmpty())
    {
        closeLogin();
        return;
    }

    if (! client.hasServerKey() || ! client.isIdle())
    {
        client.sendHello();
    }
    else
    {
        const auto start = client.sendRenew (emailField->getText());

        // Nothing left the client: no reply will end a wait, so the row stays for another try.
        if (start != TarvexClient::RenewStart::sent && start != TarvexClient::RenewStart::busy)
        {
            showStatus ({}, refusalText (start), {});
            return;
        }
    }

    emailField->setEnabled (false);
    requestPending = true;
    showStatus (waitText, {}, {});
}

//==============================================================================
void LoginComponent::showStatus (const juce::String& line1, const juce::String& line2, const juce::String& line3)
{
    statusLines[0]->setText (line1.isNotEmpty()      ? line1
                             : client.hasServerKey() ? juce::String (connectedText)
                                                     : juce::String (notConnectedText),
                             juce::dontSendNotification);
    statusLines[1]->setText (line2, juce::dontSendNotification);
    statusLines[2]->setText (line3, juce::dontSendNotification);

    if (! requestPending && client.hasServerKey() && client.getTicket().isEmpty())
        enableInputs (! emailSent);
    else
        enableInputs (false);
}

void LoginComponent::enableInputs (bool emailStep)
{
    const auto enabled = emailStep && client.hasServerKey();
    emailField->setEnabled (enabled);
    submitButton->setEnabled (enabled);
}

//==============================================================================
void LoginComponent::helloResult (bool ok)
{
    // A hello is never the reply a renew waits for: a wait that only sent a hello ends here.
    const auto wasWaiting = requestPending;
    requestPending = false;

    if (ok || wasWaiting)
        showStatus ({}, {}, {});
}

void LoginComponent::renewResult (bool ok)
{
    requestPending = false;

    if (ok)
    {
        emailSent = true;
        showStatus (successLines[0], successLines[1], successLines[2]);
    }
    else
    {
        showStatus ({}, {}, {});
    }
}

void LoginComponent::dataReceived (const juce::String& command, int status, juce::MemoryBlock&)
{
    requestPending = false;

    if (command.endsWith ("/" + juce::String (TarvexClient::helloCommand)))
    {
        if (status == 200)
        {
            closeLogin();
            return;
        }

        client.clearTicket();
        showUnknownTicket();
    }

    showStatus ({}, {}, {});
}

void LoginComponent::noResponse()
{
    client.clearTicket();
}
