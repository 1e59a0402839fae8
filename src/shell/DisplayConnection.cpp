// JUCE declares its X window system (the holder of its connection) only to the files that ask for
// the X headers before its module header: this file is compiled alone for that (CoreLibrary.cmake).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "shell/DisplayConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include "shell/XHandlerChain.h"
 #include "shell/XlibFunctions.h"
#endif

namespace
{
std::atomic<int> lossCount { 0 };
std::atomic<int> errorCount { 0 };

#if JUCE_LINUX
// Written on the message thread; read there and by the handlers, on the thread whose X call met a
// loss or an error (keepRunning() writes lostDisplay there).
std::atomic<Display*> guardedDisplay { nullptr }; // JUCE's connection, known to the handlers
std::atomic<Display*> lostDisplay { nullptr };    // a guarded connection found lost

XHandlerChain<XIOErrorHandler> lossHandlers;
XHandlerChain<XErrorHandler> errorHandlers;

// The plug-in's handler of errors took the front from a handler installed after it while a window
// closes: the errors of the closing are the plug-in's until its connection is closed.
std::atomic<bool> frontUntilClosed { false };

/** Whether a connection is one of JUCE's: the guarded one, or one JUCE opened since (anything may
    ask JUCE's window system for a connection), which only the message thread opens and closes. */
bool isJuceDisplay (Display* display)
{
    if (display == nullptr)
        return false;

    if (display == guardedDisplay.load() || display == lostDisplay.load())
        return true;

    return juce::MessageManager::existsAndIsCurrentThread() && display == XlibFunctions::getJuceDisplay();
}

/** libX11's handler of lost connections: JUCE's returns (its exit handler follows); any other
    goes to the handler this one replaced, which ends the host as it did before. */
int handleLostConnection (Display* display)
{
    if (display != nullptr && display == guardedDisplay.load())
        return 0;

    return lossHandlers.passOn (display);
}

/** libX11's handler of errors: an error about a request on JUCE's connection is the plug-in's and
    goes no further; any other goes to the handler this one replaced. */
int handleError (Display* display, XErrorEvent* error)
{
    if (isJuceDisplay (display))
    {
        ++errorCount;
        return 0;
    }

    return errorHandlers.passOn (display, error);
}

void closeConnection()
{
    if (juce::XWindowSystem::getInstanceWithoutCreating() == nullptr)
        return;

    // The connection closes (a dead one without a word to the server); JUCE opens a new one
    // when something asks for the window system again. Errors the server reports while it closes
    // are still the plug-in's.
    EmbeddedFocusGate::unwatch();
    juce::XWindowSystem::deleteInstance();
    guardedDisplay = nullptr;
    lostDisplay = nullptr;

    if (frontUntilClosed.exchange (false))
        errorHandlers.stepBack (XlibFunctions::get()->setErrorHandler, handleError);
}

/** A guarded connection was lost: the message thread lets it go. */
void dropLostConnection()
{
    auto* display = XlibFunctions::getJuceDisplay();

    if (display == nullptr || display != lostDisplay.load())
        return; // closed already, or a new connection since

    if (juce::ComponentPeer::getNumPeers() == 0)
    {
        closeConnection();
        return;
    }

    // The windows stay, dead, until they close. The connection's descriptor, readable for ever now,
    // must not keep the message loop busy meanwhile.
    EmbeddedFocusGate::forget();
    juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
}

/** The exit handler of JUCE's connection: the connection is lost, the host goes on. */
void keepRunning (Display* display, void*)
{
    ++lossCount;
    lostDisplay = display;

    // The Xlib call that found the loss holds the display's lock and lets it go once this returns.
    juce::MessageManager::callAsync ([] { dropLostConnection(); });
}

void guard (::Display* display)
{
    const auto* xlib = XlibFunctions::get();

    if (display == nullptr || xlib == nullptr || display == lostDisplay.load())
        return;

    if (xlib->setIOErrorExitHandler != nullptr)
        xlib->setIOErrorExitHandler (display, keepRunning, nullptr);

    guardedDisplay = display;
    EmbeddedFocusGate::watch (display);
}
#endif
} // namespace

//==============================================================================
DisplayConnection::DisplayConnection()
{
#if JUCE_LINUX
    // JUCE's Standalone answers a lost connection and errors itself, as an application should.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        return;

    const auto* xlib = XlibFunctions::get();

    if (xlib == nullptr)
        return;

    errorHandlers.install (xlib->setErrorHandler, handleError);
    trapsErrors = true;

    // Without an exit handler, libX11 ends the process whatever the handler of lost connections does.
    if (xlib->setIOErrorExitHandler != nullptr)
    {
        lossHandlers.install (xlib->setIOErrorHandler, handleLostConnection);
        installed = true;
    }
#endif
}

DisplayConnection::~DisplayConnection()
{
    stopTimer();

#if JUCE_LINUX
    const auto* xlib = XlibFunctions::get();

    if (xlib == nullptr || ! (trapsErrors || installed))
        return;

    // A connection JUCE still holds goes now, while errors about it are still the plug-in's: JUCE
    // would close it only when the host unloads the library, after the handlers went.
    closeUnlessWindowsOpen();

    // The host may unload the library these handlers live in once its last instance is gone.
    EmbeddedFocusGate::unwatch();

    if (auto* display = guardedDisplay.exchange (nullptr))
        if (display == XlibFunctions::getJuceDisplay() && xlib->setIOErrorExitHandler != nullptr)
            xlib->setIOErrorExitHandler (display, nullptr, nullptr);

    if (installed)
        lossHandlers.remove (xlib->setIOErrorHandler, handleLostConnection);

    if (trapsErrors)
        errorHandlers.remove (xlib->setErrorHandler, handleError);

    lostDisplay = nullptr;
#endif
}

void DisplayConnection::closeSoon()
{
#if JUCE_LINUX
    guard (XlibFunctions::getJuceDisplay());
    juce::MessageManager::callAsync ([] { closeUnlessWindowsOpen(); });

    // JUCE's plug-in message thread connects again when it takes the loop back from a host that
    // drove it while an editor was open, which may come after the first look.
    startTimer (recheckDelayMs);
#endif
}

void DisplayConnection::timerCallback()
{
    stopTimer();
    closeUnlessWindowsOpen();
}

void DisplayConnection::openForWindow()
{
#if JUCE_LINUX
    // A toolkit or another plug-in may have put its own handler of errors in front since.
    if (trapsErrors)
        errorHandlers.install (XlibFunctions::get()->setErrorHandler, handleError);

    guard (juce::XWindowSystem::getInstance()->getDisplay());
#endif
}

void DisplayConnection::windowClosing()
{
#if JUCE_LINUX
    // A handler the host installed while the window was open may end the host on the errors its
    // closing meets (a property of a window already gone, an atom a server without a window
    // manager does not know): the plug-in's takes them until the connection is closed.
    if (trapsErrors && errorHandlers.install (XlibFunctions::get()->setErrorHandler, handleError))
        frontUntilClosed = true;
#endif
}

void DisplayConnection::closeAfter (juce::Component& window)
{
    window.addComponentListener (this);
}

void DisplayConnection::componentBeingDeleted (juce::Component& window)
{
    window.removeComponentListener (this);
    windowClosing();

    // The window leaves the screen after this call, before the message thread looks again.
    closeSoon();
}

void DisplayConnection::closeUnlessWindowsOpen()
{
#if JUCE_LINUX
    if (juce::XWindowSystem::getInstanceWithoutCreating() == nullptr)
        return;

    if (juce::ComponentPeer::getNumPeers() > 0)
        guard (XlibFunctions::getJuceDisplay());
    else
        closeConnection();
#endif
}

bool DisplayConnection::isOpen()
{
#if JUCE_LINUX
    return XlibFunctions::getJuceDisplay() != nullptr;
#else
    return false;
#endif
}

int DisplayConnection::getLossCount() noexcept
{
    return lossCount.load();
}

int DisplayConnection::getErrorCount() noexcept
{
    return errorCount.load();
}

bool DisplayConnection::canSurviveLoss() const noexcept
{
    return installed;
}
