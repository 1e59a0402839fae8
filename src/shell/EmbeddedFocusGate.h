#pragma once

// Keeps an editor the host has hidden from asking the X server about other clients' windows. A
// host that embeds the editor's window in one of its own (XEmbed: Ardour's VST3 windows, suil's
// wrappers) tells it of every change of keyboard focus; for each, JUCE asks the server which window
// has the focus and walks up from it, window by window, to see whether its own window is among the
// ancestors. A host that closes an editor's window may hide it instead of deleting it (Ardour does),
// and the hidden window still gets the focus messages, sent just as the host's window leaves the
// screen and the window manager destroys the frame around it: the walk then names windows that are
// gone, and the server answers with errors.
//
// So the focus messages of the connection JUCE holds (watch()) are held back as they arrive, and
// the message thread looks at each one's window, the editor's own: a window on the screen gets its
// message back, ahead of the events that came after it, and JUCE reads it at once; a window off
// the screen cannot have the focus, and its message goes. Other messages pass untouched.
//
// One per process, owned by the DisplayConnection. Message thread (a host's thread driving the
// loop counts as one); messages are held back on the thread reading the connection. Linux only:
// elsewhere it does nothing.

#include <juce_events/juce_events.h>

#include <atomic>

class EmbeddedFocusGate : private juce::AsyncUpdater
{
public:
    EmbeddedFocusGate();

    /** Stops watching (unwatch()). */
    ~EmbeddedFocusGate() override;

    /** Watches this connection (an X Display*, JUCE's) from now on, in place of any other, while
        a gate exists. */
    static void watch (void* display);

    /** Stops watching the connection, unless JUCE has closed it already. */
    static void unwatch();

    /** The watched connection has closed: nothing is held back for it any more. */
    static void forget();

    /** How many focus messages went because their window was off the screen, and how many went on
        to JUCE, in this process so far. Any thread. */
    static int getDroppedCount() noexcept;
    static int getHandedOnCount() noexcept;

private:
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedFocusGate)
};
