// The login page in the main window's dialog against the loopback server: its layout at u 26,
// the state without a server key and after hello, a renew that the server accepts or refuses,
// an address the client refuses to send, and an empty field that closes the page.

#include "ui/main/CorvLoginComponent.h"

#include "ui/main/UpdateWindowFixture.h"

#include <gtest/gtest.h>

class LoginComponentTest : public fixtures::UpdateWindowFixture
{
protected:
    static constexpr int width = 500;

    void SetUp() override
    {
        window = makeWindow (nullptr);
        window->resized();
        ASSERT_EQ (style.unitSize, 26);
    }

    /** The page shown in the window's dialog; its hello, when one went, answered. */
    CorvLoginComponent& showPage()
    {
        CorvLoginComponent::show (*window, client);
        auto* page = dynamic_cast<CorvLoginComponent*> (window->getDialog()->getContent());
        page->setSize (width, 200);

        if (! client.isIdle())
            EXPECT_TRUE (finishRequest (client));

        return *page;
    }

    juce::StringArray statusLines (const LoginComponent& page) const
    {
        juce::StringArray lines;

        for (int i = 0; i < 3; ++i)
            lines.add (page.getStatusLine (i).getText());

        return lines;
    }

    // The client outlives the window, whose dialog holds the page that listens to it.
    TarvexClient client { server.getBaseUrl(), fixtures::FakeDownloads::machineIdentifier };
    std::unique_ptr<MainComponent> window;
};

TEST_F (LoginComponentTest, LaysItsRowsOutOnTheUnitAndSaysWhetherItIsConnected)
{
    auto& page = showPage();
    EXPECT_EQ (window->getDialog()->getTitle()->getText(), "Authenticate");
    EXPECT_EQ (statusLines (page), juce::StringArray ({ "Connected to server", "", "" }));
    EXPECT_TRUE (page.getEmailField().isEnabled());
    EXPECT_TRUE (page.getSubmitButton().isEnabled());

    EXPECT_EQ (page.getPrompt().getText(), "Enter your email (from your purchase)");
    EXPECT_EQ (page.getPrompt().getBounds(), juce::Rectangle<int> (10, 13, width - 20, 26));
    EXPECT_EQ (page.getEmailField().getBounds(), juce::Rectangle<int> (50, 39, width - 170, 26));
    EXPECT_EQ (page.getSubmitButton().getBounds(), juce::Rectangle<int> (width - 110, 39, 70, 26));
    EXPECT_EQ (page.getSubmitButton().getButtonText(), "Submit");

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (page.getStatusLine (i).getBounds(), juce::Rectangle<int> (10, 91 + 26 * i, width - 20, 26));

    const auto picture = fixtures::snapshot (page, "login-page-connected");
    EXPECT_TRUE (fixtures::areaIs (picture, { width - 104, 42, 8, 6 }, juce::Colour (0xff48a448)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 55, 42, 20, 20 }, juce::Colours::white));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 175, width, 20 }, juce::Colour (0xffc8c8c8)));
}

TEST_F (LoginComponentTest, WithoutAServerKeyEveryInputIsOffUntilTheHelloArrives)
{
    server.setHelloReply (fixtures::LoopbackServer::HelloReply::shortKey);
    auto& page = showPage();

    EXPECT_EQ (statusLines (page), juce::StringArray ({ "Error: Could not connect to server", "", "" }));
    EXPECT_FALSE (page.getEmailField().isEnabled());
    EXPECT_FALSE (page.getSubmitButton().isEnabled());
    fixtures::snapshot (page, "login-page-not-connected");

    server.setHelloReply (fixtures::LoopbackServer::HelloReply::validKey);
    client.sendHello();
    ASSERT_TRUE (finishRequest (client));
    EXPECT_EQ (statusLines (page), juce::StringArray ({ "Connected to server", "", "" }));
    EXPECT_TRUE (page.getSubmitButton().isEnabled());
}

TEST_F (LoginComponentTest, ARenewTheServerAcceptsShowsTheSuccessLinesAndOneItRefusesReadiesTheRow)
{
    auto& page = showPage();

    server.setRenewReplyBytes (4);
    page.getEmailField().setText ("player@example.com");
    page.buttonClicked (&page.getSubmitButton());
    EXPECT_EQ (statusLines (page), juce::StringArray ({ "Please wait...", "", "" }));
    EXPECT_FALSE (page.getSubmitButton().isEnabled());
    EXPECT_FALSE (page.getEmailField().isEnabled());
    ASSERT_TRUE (finishRequest (client));
    EXPECT_EQ (statusLines (page), juce::StringArray ({ "Connected to server", "", "" }));
    EXPECT_TRUE (page.getSubmitButton().isEnabled());

    server.setRenewReplyBytes (3);
    page.buttonClicked (&page.getSubmitButton());
    ASSERT_TRUE (finishRequest (client));
    EXPECT_EQ (statusLines (page), juce::StringArray ({ "Success! A download ticket was sent to your email",
                                                        "Please find the download link in your email inbox",
                                                        "(check your spam filter if you cannot find the email)" }));
    EXPECT_TRUE (page.wasEmailSent());
    EXPECT_FALSE (page.getSubmitButton().isEnabled());
    EXPECT_FALSE (page.getEmailField().isEnabled());
    fixtures::snapshot (page, "login-page-email-sent");

    const auto records = server.getRenewRecords();
    ASSERT_EQ (records.size(), 2u);
    EXPECT_TRUE (records[1].sound);
}

TEST_F (LoginComponentTest, AnAddressTheClientRefusesSaysSoAndKeepsTheRowEnabled)
{
    auto& page = showPage();
    const auto requestsBefore = server.getRequestCount();

    page.getEmailField().setText ("no address");
    page.buttonClicked (&page.getSubmitButton());

    EXPECT_TRUE (client.isIdle()) << "nothing was sent";
    EXPECT_EQ (server.getRequestCount(), requestsBefore);
    EXPECT_EQ (statusLines (page), juce::StringArray ({ "Connected to server", RenewBody::invalidAddressMessage, "" }));
    EXPECT_TRUE (page.getSubmitButton().isEnabled());
    EXPECT_TRUE (page.getEmailField().isEnabled());
    EXPECT_FALSE (page.isRequestPending());
}

TEST_F (LoginComponentTest, SubmitWithAnEmptyFieldClosesTheDialog)
{
    auto& page = showPage();
    page.buttonClicked (&page.getSubmitButton());

    EXPECT_EQ (window->getDialog(), nullptr);
    EXPECT_TRUE (client.isIdle());
}
