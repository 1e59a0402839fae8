#pragma once

// The plug-in's connection to the X display in a host's process. JUCE's LV2 and VST3 wrappers
// open one when their message thread starts, before the plug-in exists, though only a window
// needs it; and in a plug-in (unlike JUCE's Standalone, which installs handlers of its own)
// nothing answers libX11 when that connection is lost, so libX11 ends the whole host ("X
// connection to :0 broken") with its unsaved work. So:
//  - while no window of the plug-in is open, the connection is closed: closeSoon() closes it on
//    the message thread unless a window is open by then (the processor calls it once made, and
//    closeAfter() once its editor is deleted), and openForWindow() has JUCE open a new one for
//    the next editor;
//  - while a connection is open, its loss costs only the windows: libX11's handler of lost
//    connections is replaced (for any connection but JUCE's it calls the handler it replaced, so
//    the host's own connections end the host as before), JUCE's connection gets an exit handler
//    that returns instead of ending the process, and the dead connection is dropped on the
//    message thread: at once when no window is open, else its events stop being watched and it
//    goes when the last window closes (closeSoon() again).
// libX11 is reached through dlopen, as JUCE reaches it, so a machine without X still loads the
// plug-in; a libX11 older than 1.7 lacks the exit handler, and there the loss still ends the host.
//
// One per process: instances share it through a juce::SharedResourcePointer. The first installs
// the handler of lost connections, the last puts back the one it found (before the host may
// unload the library that holds it). Message thread, or a thread holding it; the handlers run on
// the thread whose X call found the connection lost (JUCE's message thread). Linux only:
// elsewhere it does nothing.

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

    /** Closes JUCE's connection unless a window is open; with a window open, guards the
        connection instead. Message thread. */
    static void closeUnlessWindowsOpen();

    /** Whether JUCE holds a connection to a display now. Message thread. */
    static bool isOpen();

    /** How many guarded connections were lost in this process so far. Any thread. */
    static int getLossCount() noexcept;

    /** Whether libX11 can hand a lost connection back to the plug-in (an exit handler, libX11
        1.7 and later). Any thread. */
    bool canSurviveLoss() const noexcept;

private:
    void componentBeingDeleted (juce::Component& window) override;
    void timerCallback() override;

    bool installed = false;

    DisplayConnection (const DisplayConnection&) = delete;
    DisplayConnection& operator= (const DisplayConnection&) = delete;
};
