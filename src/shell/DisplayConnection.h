#pragma once

// The plug-in's connection to the X display in a host's process. JUCE's LV2 and VST3 wrappers
// open one when their message thread starts, before the plug-in exists, though only a window
// needs it; and in a plug-in (unlike JUCE's Standalone, which installs handlers of its own)
// nothing answers libX11 for that connection: its loss makes libX11 end the whole host ("X
// connection to :0 broken"), and an error the server reports for one of its requests goes to the
// host's handler, which may end the host too (GTK's does, for any error it did not ask for), with
// its unsaved work. So:
//  - while no window of the plug-in is open, the connection is closed: closeSoon() closes it on
//    the message thread unless a window is open by then (the processor calls it once made, and
//    closeAfter() once its editor is deleted), and openForWindow() has JUCE open a new one for
//    the next editor;
//  - while a connection is open, its loss costs only the windows: libX11's handler of lost
//    connections is replaced (for any connection but JUCE's it calls the handler it replaced, so
//    the host's own connections end the host as before), JUCE's connection gets an exit handler
//    that returns instead of ending the process, and the dead connection is dropped on the
//    message thread: at once when no window is open, else its events stop being watched and it
//    goes when the last window closes (closeSoon() again);
//  - an error about a request on JUCE's connection is the plug-in's own (a window it asked about
//    has gone, a cursor it frees that the server does not know): libX11's handler of errors is
//    replaced too, drops those (getErrorCount() counts them) and hands every other error to the
//    handler it replaced. The replaced handlers stand in a chain with whatever the host and other
//    plug-ins install (XHandlerChain), and openForWindow() puts the plug-in's handler of errors in
//    front again where another has taken its place, and windowClosing() until the connection
//    closes (the errors of a closing window are the plug-in's too);
//  - an editor the host has hidden does not ask the server about windows that may be gone: the
//    focus messages of an embedding host reach a window only while it is on the screen
//    (EmbeddedFocusGate).
// libX11 is reached through dlopen, as JUCE reaches it, so a machine without X still loads the
// plug-in; a libX11 older than 1.7 lacks the exit handler, and there the loss still ends the host.
//
// One per process: instances share it through a juce::SharedResourcePointer. The first installs
// the handlers, the last puts back the ones it found (before the host may unload the library that
// holds them) where nothing was installed after them. Message thread, or a thread holding it; the
// handlers run on the thread whose X call met the loss or the error (for JUCE's connection, JUCE's
// message thread). Linux only: elsewhere it does nothing.

#include "shell/EmbeddedFocusGate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class DisplayConnection : private juce::ComponentListener,
                          private juce::Timer
{
public:
    /** closeSoon() looks again this long after its first look. */
    static constexpr int recheckDelayMs = 1000;

    DisplayConnection();
    ~DisplayConnection() override;

    /** Guards the connection JUCE holds now (if any), and has the message thread close it unless
        a window of the plug-in is open by then, and once more recheckDelayMs later (unless this
        object is gone by then). Message thread, or a thread holding it. */
    void closeSoon();

    /** A window is about to open: has JUCE open a connection (as the window itself would) and
        guards it. Message thread. */
    void openForWindow();

    /** Once this window (an editor, which must not outlive this object) is deleted, closeSoon().
        Message thread. */
    void closeAfter (juce::Component& window);

    /** A window is about to close: the plug-in's handler of errors goes in front (again) until the
        connection closes, so that the errors of the closing never reach a handler the host
        installed while the window was open. Message thread. */
    void windowClosing();

    /** Closes JUCE's connection unless a window is open; with a window open, guards the
        connection instead. Message thread, or a thread holding it. */
    static void closeUnlessWindowsOpen();

    /** Whether JUCE holds a connection to a display now. Message thread. */
    static bool isOpen();

    /** How many guarded connections were lost in this process so far. Any thread. */
    static int getLossCount() noexcept;

    /** How many errors about requests on JUCE's connections were kept from the host's handler in
        this process so far. Any thread. */
    static int getErrorCount() noexcept;

    /** Whether libX11 can hand a lost connection back to the plug-in (an exit handler, libX11
        1.7 and later). Any thread. */
    bool canSurviveLoss() const noexcept;

private:
    void componentBeingDeleted (juce::Component& window) override;
    void timerCallback() override;

    bool installed = false;   // the handler of lost connections
    bool trapsErrors = false; // the handler of errors
    EmbeddedFocusGate focusGate;

    DisplayConnection (const DisplayConnection&) = delete;
    DisplayConnection& operator= (const DisplayConnection&) = delete;
};
