// JUCE declares its X window system (the holder of its connection) only to the files that ask for
// the X headers before its module header: this file is compiled alone for that (CoreLibrary.cmake).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "shell/DisplayConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace
{
std::atomic<int> lossCount { 0 };

#if JUCE_LINUX
using SetIOErrorHandler = XIOErrorHandler (*) (XIOErrorHandler);
using SetIOErrorExitHandler = void (*) (Display*, XIOErrorExitHandler, void*);

/** The libX11 functions the guard calls, from the library JUCE loads too: loaded while a
    DisplayConnection exists (made and deleted on the message thread); the handlers read them. */
struct Xlib
{
    void* library = nullptr;
    SetIOErrorHandler setIOErrorHandler = nullptr;
    SetIOErrorExitHandler setIOErrorExitHandler = nullptr;
};

Xlib xlib;

// Written on the message thread; read there and by the handlers, on the thread whose X call found a
// connection lost (keepRunning() writes lostDisplay there).
std::atomic<XIOErrorHandler> replacedHandler { nullptr }; // the handler the guard's replaced
std::atomic<Display*> guardedDisplay { nullptr };         // JUCE's connection, given the exit handler
std::atomic<Display*> lostDisplay { nullptr };            // a guarded connection found lost

::Display* getJuceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

/** libX11's handler of lost connections: JUCE's returns (its exit handler follows); any other
    goes to the handler this one replaced, which ends the host as it did before. */
int handleLostConnection (Display* display)
{
    if (display != nullptr && display == guardedDisplay.load())
        return 0;

    if (const auto replaced = replacedHandler.load())
        return replaced (display);

    return 0;
}

void closeConnection()
{
    if (juce::XWindowSystem::getInstanceWithoutCreating() == nullptr)
        return;

    // The connection closes (a dead one without a word to the server); JUCE opens a new one
    // when something asks for the window system again.
    juce::XWindowSystem::deleteInstance();
    guardedDisplay = nullptr;
    lostDisplay = nullptr;
}

/** A guarded connection was lost: the message thread lets it go. */
void dropLostConnection()
{
    auto* display = getJuceDisplay();

    if (display == nullptr || display != lostDisplay.load())
        return; // closed already, or a new connection since

    if (juce::ComponentPeer::getNumPeers() == 0)
    {
        closeConnection();
        return;
    }

    // The windows stay, dead, until they close. The connection's descriptor, readable for ever now,
    // must not keep the message loop busy meanwhile.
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
    if (display == nullptr || xlib.setIOErrorExitHandler == nullptr)
        return;

    xlib.setIOErrorExitHandler (display, keepRunning, nullptr);
    guardedDisplay = display;
}

template <typename Function>
Function findFunction (const char* name)
{
    return reinterpret_cast<Function> (dlsym (xlib.library, name));
}
#endif
} // namespace

//==============================================================================
DisplayConnection::DisplayConnection()
{
#if JUCE_LINUX
    // JUCE's Standalone answers a lost connection itself (it quits), as an application should.
    if (juce::JUCEApplicationBase::isStandaloneApp())
        return;

    xlib.library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (xlib.library == nullptr)
        return;

    xlib.setIOErrorHandler = findFunction<SetIOErrorHandler> ("XSetIOErrorHandler");
    xlib.setIOErrorExitHandler = findFunction<SetIOErrorExitHandler> ("XSetIOErrorExitHandler");

    // Without an exit handler, libX11 ends the process whatever the handler does.
    if (xlib.setIOErrorHandler == nullptr || xlib.setIOErrorExitHandler == nullptr)
    {
        dlclose (xlib.library);
        xlib = {};
        return;
    }

    replacedHandler = xlib.setIOErrorHandler (handleLostConnection);
    installed = true;
#endif
}

DisplayConnection::~DisplayConnection()
{
    stopTimer();

#if JUCE_LINUX
    if (! installed)
        return;

    // The host may unload the library these handlers live in once its last instance is gone.
    if (auto* display = guardedDisplay.exchange (nullptr))
        if (display == getJuceDisplay())
            xlib.setIOErrorExitHandler (display, nullptr, nullptr);

    // A handler installed after this one stays; this one's replacement comes back otherwise.
    const auto current = xlib.setIOErrorHandler (replacedHandler.exchange (nullptr));

    if (current != handleLostConnection)
        xlib.setIOErrorHandler (current);

    lostDisplay = nullptr;
    dlclose (xlib.library);
    xlib = {};
#endif
}

void DisplayConnection::closeSoon()
{
#if JUCE_LINUX
    guard (getJuceDisplay());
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
    guard (juce::XWindowSystem::getInstance()->getDisplay());
#endif
}

void DisplayConnection::closeAfter (juce::Component& window)
{
    window.addComponentListener (this);
}

void DisplayConnection::componentBeingDeleted (juce::Component& window)
{
    window.removeComponentListener (this);

    // The window leaves the screen after this call, before the message thread looks again.
    closeSoon();
}

void DisplayConnection::closeUnlessWindowsOpen()
{
#if JUCE_LINUX
    if (juce::XWindowSystem::getInstanceWithoutCreating() == nullptr)
        return;

    if (juce::ComponentPeer::getNumPeers() > 0)
        guard (getJuceDisplay());
    else
        closeConnection();
#endif
}

bool DisplayConnection::isOpen()
{
#if JUCE_LINUX
    return getJuceDisplay() != nullptr;
#else
    return false;
#endif
}

int DisplayConnection::getLossCount() noexcept
{
    return lossCount.load();
}

bool DisplayConnection::canSurviveLoss() const noexcept
{
    return installed;
}
