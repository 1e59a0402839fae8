// The settings a test display's own connection names: JUCE's desktop takes its theme from them,
// as from a desktop's settings daemon, and so starts no child process to ask for it.

#include "support/XvfbServer.h"
#include "support/DisplayVariable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <memory>

namespace
{
struct ConnectionCloser
{
    void operator() (Display* display) const { XCloseDisplay (display); }
};
} // namespace

TEST (XvfbServer, JucesDesktopTakesItsThemeFromTheSettingsTheConnectionOwns)
{
    // A dark theme, which no server's default names, tells the settings were read.
    for (const auto& [theme, dark] : { std::pair { std::string ("Adwaita-dark"), true }, { "Adwaita", false } })
    {
        SCOPED_TRACE (theme);
        fixtures::PrivateXServer server;

        if (! server.isRunning())
            GTEST_SKIP() << "Xvfb could not be started";

        const std::unique_ptr<Display, ConnectionCloser> owner (XOpenDisplay (server.getDisplayName().c_str()));
        ASSERT_NE (owner, nullptr);
        ASSERT_TRUE (fixtures::ownDesktopSettings (owner.get(), theme));

        const std::unique_ptr<Display, ConnectionCloser> other (XOpenDisplay (server.getDisplayName().c_str()));
        ASSERT_NE (other, nullptr);
        EXPECT_FALSE (fixtures::ownDesktopSettings (other.get())) << "the selection has its owner";

        const fixtures::DisplayVariable display (server.getDisplayName());
        const juce::ScopedJuceInitialiser_GUI juce;
        EXPECT_EQ (juce::Desktop::getInstance().isDarkModeActive(), dark);
    }
}
