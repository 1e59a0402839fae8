// The plug-in's X connection in a host's process: the processor, made as JUCE's LV2 wrapper makes
// it (after the wrapper's message thread connected), closes the connection while no editor is open
// and keeps it while one is; a connection lost to an X server that ends costs its window, not
// the process, and is gone once no window needs it, so that the next window connects afresh; an
// error about a request on the plug-in's connection never reaches the host's handler of errors,
// while the host's own errors still do; and an editor embedded in a window the host has hidden
// drops the host's focus messages, which one on the screen takes.
// The loss is seen on servers of the test's own (PrivateXServer), which it ends.

#include "shell/DisplayConnection.h"
#include "shell/MCPlugin.h"

#include "support/DisplayVariable.h"
#include "support/GuiEnvironment.h"
#include "support/HostXConnection.h"
#include "support/MessagePump.h"
#include "support/TemporaryHome.h"
#include "support/UiRig.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
bool isConnected()
{
    return DisplayConnection::isOpen();
}

bool isClosed()
{
    return ! DisplayConnection::isOpen();
}

/** A plain window on the desktop. */
std::unique_ptr<juce::Component> openWindow()
{
    auto window = std::make_unique<juce::Component>();
    window->setSize (200, 100);
    window->addToDesktop (0);
    window->setVisible (true);
    return window;
}
} // namespace

class DisplayConnectionTest : public GuiTest
{
protected:
    void SetUp() override
    {
        // The process's own display, before JUCE first connects (with no DISPLAY it would take
        // ":0.0", whatever server that is).
        if (! fixtures::testDisplayReady())
            GTEST_SKIP() << fixtures::noTestDisplay;

        ASSERT_EQ (juce::ComponentPeer::getNumPeers(), 0) << "another test left a window open";
    }

    void TearDown() override
    {
        // Whatever connection the test left goes; the next test connects to its own display.
        DisplayConnection::closeUnlessWindowsOpen();
    }

    /** JUCE connects to this server from now on (what the process held goes). */
    void connectTo (const fixtures::PrivateXServer& server)
    {
        DisplayConnection::closeUnlessWindowsOpen();
        display.reset();
        display = std::make_unique<fixtures::DisplayVariable> (server.getDisplayName());
        connection->openForWindow();
    }

    juce::SharedResourcePointer<DisplayConnection> connection;
    std::unique_ptr<fixtures::DisplayVariable> display;
};

/** The host's toolkit installed its handler of X errors before the plug-in was loaded. */
class DisplayErrors : public GuiTest
{
protected:
    void SetUp() override
    {
        if (! fixtures::testDisplayReady())
            GTEST_SKIP() << fixtures::noTestDisplay;

        fixtures::HostXConnection::installCountingHandler();
    }

    void TearDown() override { DisplayConnection::closeUnlessWindowsOpen(); }
};

/** JUCE connected to a server of the test's own, which the test ends (loseServer()). */
class DisplayLoss : public DisplayConnectionTest
{
protected:
    void SetUp() override
    {
        DisplayConnectionTest::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        if (! server.isRunning())
            GTEST_SKIP() << "needs Xvfb";

        if (! connection->canSurviveLoss())
            GTEST_SKIP() << "libX11 is older than 1.7: a lost connection ends the process";

        connectTo (server);
        ASSERT_TRUE (isConnected());
    }

    /** Ends the server; true once the connection's loss was seen (without the guard, libX11
        ends this process instead: "X connection to :N broken"). */
    bool loseServer (juce::Component* window)
    {
        const int lossesBefore = DisplayConnection::getLossCount();
        server.end();

        if (window != nullptr)
            window->repaint();

        return fixtures::pumpMessagesUntil ([&] { return DisplayConnection::getLossCount() > lossesBefore; });
    }

    fixtures::PrivateXServer server;
};

TEST_F (DisplayConnectionTest, ThePluginInAHostKeepsAConnectionOnlyWhileItsEditorIsOpen)
{
    fixtures::TemporaryHome home;

    // The LV2 wrapper's message thread connects before the wrapper makes the processor.
    connection->openForWindow();
    ASSERT_TRUE (isConnected());

    using Processor = juce::AudioProcessor;
    const auto loadedAs = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = Processor::wrapperType_LV2;
    auto plugin = MCPlugin::create (Processor::wrapperType_LV2);
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = loadedAs;

    // Closed by the call that made the processor, not later on the message thread, where it would
    // close while the host goes on (making another plug-in, whose thread opens a connection).
    EXPECT_TRUE (isClosed()) << "the connection outlives the making of the processor";
    EXPECT_TRUE (fixtures::pumpMessagesUntil (isClosed)) << "no editor, yet the connection stays";

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (isConnected()) << "the editor's window needs a connection";

    editor->addToDesktop (0);
    editor->setVisible (true);
    fixtures::pumpMessagesFor (200);
    EXPECT_TRUE (isConnected()) << "the connection went while the editor was open";

    editor.reset();
    EXPECT_TRUE (fixtures::pumpMessagesUntil (isClosed)) << "the editor has closed, yet the connection stays";

    plugin.reset();
}

TEST_F (DisplayLoss, ALostConnectionCostsTheWindowNotTheProcessAndTheNextWindowConnectsAfresh)
{
    auto window = openWindow();
    connection->closeAfter (*window);
    fixtures::pumpMessagesFor (100);

    EXPECT_TRUE (loseServer (window.get())) << "the loss was not seen";
    fixtures::pumpMessagesFor (100);
    EXPECT_TRUE (isConnected()) << "the dead connection goes with its last window, not before";

    window.reset();
    EXPECT_TRUE (fixtures::pumpMessagesUntil (isClosed)) << "the dead connection outlived its window";

    // A server again: the next window connects to it and opens there.
    fixtures::PrivateXServer next;
    ASSERT_TRUE (next.isRunning());
    connectTo (next);
    EXPECT_TRUE (isConnected());

    window = openWindow();
    connection->closeAfter (*window);
    fixtures::pumpMessagesFor (100);
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_NE (window->getPeer()->getNativeHandle(), nullptr) << "no X window for the new window";

    window.reset();
    EXPECT_TRUE (fixtures::pumpMessagesUntil (isClosed));
}

TEST_F (DisplayLoss, AConnectionLostWithoutAWindowIsClosedAndTheProcessGoesOn)
{
    // As in a host between the wrapper's connecting and the processor's closing the connection.
    EXPECT_TRUE (loseServer (nullptr)) << "the loss was not seen";
    EXPECT_TRUE (fixtures::pumpMessagesUntil (isClosed)) << "the dead connection stays";
}

TEST_F (DisplayErrors, AnErrorOnThePluginsConnectionNeverReachesTheHostsHandlerWhileTheHostsOwnStillDo)
{
    using Host = fixtures::HostXConnection;
    Host host;
    ASSERT_TRUE (host.isOpen());

    {
        juce::SharedResourcePointer<DisplayConnection> plugin;
        plugin->openForWindow();

        const int kept = DisplayConnection::getErrorCount();
        Host::makeErrorOnJucesConnection();
        EXPECT_EQ (DisplayConnection::getErrorCount(), kept + 1);
        EXPECT_EQ (Host::getCountedErrors(), 0) << "the plug-in's error reached the host's handler";

        host.makeError();
        host.sync();
        EXPECT_EQ (Host::getCountedErrors(), 1) << "the host's own error did not reach its handler";

        // The host's toolkit took the front since (as its error traps do); the next editor puts the
        // plug-in's handler in front again.
        Host::installCountingHandler();
        plugin->openForWindow();
        Host::makeErrorOnJucesConnection();
        EXPECT_EQ (Host::getCountedErrors(), 0) << "the plug-in's error reached the host's handler";

        DisplayConnection::closeUnlessWindowsOpen();
    }

    EXPECT_TRUE (Host::isCountingHandlerInFront()) << "the plug-in has gone, yet its handler stays in front";
    host.makeError();
    host.sync();
    EXPECT_EQ (Host::getCountedErrors(), 1);
}

TEST_F (DisplayConnectionTest, AnEditorTheHostHidesDropsTheHostsFocusMessagesWhileOneOnTheScreenTakesThem)
{
    fixtures::HostXConnection host;
    ASSERT_TRUE (host.isOpen());
    const auto hostWindow = host.makeWindow (400, 300);
    connection->openForWindow();

    juce::Component editor;
    editor.setSize (200, 100);
    editor.addToDesktop (0, (void*) (juce::pointer_sized_uint) hostWindow);
    editor.setVisible (true);
    connection->closeAfter (editor);
    ASSERT_NE (editor.getPeer(), nullptr);
    const auto window = (unsigned long) (juce::pointer_sized_uint) editor.getPeer()->getNativeHandle();
    fixtures::pumpMessagesFor (200);

    // On the screen: JUCE reads the message, and takes the host for the active application.
    const int handedOn = EmbeddedFocusGate::getHandedOnCount();
    host.sendFocusMessage (window, true);
    EXPECT_TRUE (fixtures::pumpMessagesUntil ([&] { return EmbeddedFocusGate::getHandedOnCount() > handedOn; }))
        << "the message never reached the editor on the screen";
    EXPECT_TRUE (juce::Process::isForegroundProcess());

    // Hidden: the messages go, unread.
    host.show (hostWindow, false);
    fixtures::pumpMessagesFor (100);
    const int dropped = EmbeddedFocusGate::getDroppedCount();
    const int handedOnWhileShown = EmbeddedFocusGate::getHandedOnCount();
    host.sendFocusMessage (window, false);
    host.sendFocusMessage (window, true);
    EXPECT_TRUE (fixtures::pumpMessagesUntil ([&] { return EmbeddedFocusGate::getDroppedCount() >= dropped + 2; }))
        << "the hidden editor's messages did not go";
    EXPECT_EQ (EmbeddedFocusGate::getHandedOnCount(), handedOnWhileShown) << "the hidden editor read a message";
}
