#pragma once

// A host's own connection to the test display, for tests of what the plug-in's windows do in a
// host: windows of the host's to embed an editor in, shown and hidden; the focus messages an
// embedding host sends (XEmbed's); an error about a request of the host's own; and the host's
// toolkit's handler of X errors, which here counts every error it gets (GTK's ends the process).
// Also an error about a request on JUCE's connection, as the plug-in's windowing makes them.
//
// Window ids are X window ids. The test's thread (the message thread); no locks.

#include <memory>

namespace fixtures
{
class HostXConnection
{
public:
    /** Connects to the display DISPLAY names. */
    HostXConnection();
    ~HostXConnection();

    /** False when there is no display to connect to. */
    bool isOpen() const noexcept;

    /** A top-level window of the host's, on the screen. */
    unsigned long makeWindow (int width, int height);

    /** Maps or unmaps a window of the host's (a host hiding the window it embeds an editor in). */
    void show (unsigned long window, bool shouldBeShown);

    /** Tells an embedded window that it has the keyboard focus, or has lost it. */
    void sendFocusMessage (unsigned long embeddedWindow, bool focusIn);

    /** Maps a window that was never made: the server answers with an error (once sync() or a
        later round trip reads it). */
    void makeError();

    /** Waits until the server has handled every request so far. */
    void sync();

    /** Maps a window that was never made on JUCE's connection (opening one when there is none)
        and waits for the answer. */
    static void makeErrorOnJucesConnection();

    /** Installs the host's handler of X errors in front: it counts the errors it gets. */
    static void installCountingHandler();

    /** How many errors the host's handler got since it was installed. */
    static int getCountedErrors();

    /** Whether the host's handler stands in front (it stays there after the look). */
    static bool isCountingHandlerInFront();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace fixtures
