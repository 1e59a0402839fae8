// The X headers name things JUCE names too; JUCE's module header includes them in a way that keeps
// both when asked before it: this file is compiled alone for that (CoreLibrary.cmake).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

#include "shell/EmbeddedFocusGate.h"

#if JUCE_LINUX
 #include "shell/XlibFunctions.h"

 #include <juce_events/native/juce_linux_EventLoopInternal.h>

 #include <array>
#endif

namespace
{
std::atomic<int> droppedCount { 0 };
std::atomic<int> handedOnCount { 0 };

#if JUCE_LINUX
// The XEmbed protocol's messages that tell an embedded window of a change of keyboard focus.
constexpr long focusInMessage = 4;
constexpr long focusOutMessage = 5;

/** The most focus messages held back at once: a host that sends more before the message thread
    looks loses the oldest, which later ones have overtaken anyway. */
constexpr int maxHeldMessages = 32;

// Written on the message thread while no message is being held back (watch() and unwatch() change
// the connection's converter, which waits for the connection's lock, held while a message is read);
// read on the thread reading the connection.
std::atomic<Display*> watchedDisplay { nullptr };
std::atomic<XlibFunctions::WireToEvent> convertFromWire { nullptr }; // libX11's own converter
std::atomic<Atom> xembedAtom { None };
std::atomic<juce::AsyncUpdater*> gateUpdater { nullptr };

// The messages held back, oldest first: added on the thread reading the connection, taken on the
// message thread.
juce::SpinLock heldLock;
std::array<XEvent, maxHeldMessages> heldMessages {};
int numHeldMessages = 0;

bool isFocusMessage (const XEvent& event)
{
    return event.type == ClientMessage && event.xclient.format == 32 && event.xclient.message_type == xembedAtom.load()
           && (event.xclient.data.l[1] == focusInMessage || event.xclient.data.l[1] == focusOutMessage);
}

/** The watched connection's converter of client messages: holds back the focus messages. Runs with
    the connection locked, so it must not speak to the server. */
Bool holdBackFocusMessages (Display* display, XEvent* event, xEvent* wire)
{
    const auto convert = convertFromWire.load();

    if (convert == nullptr || ! convert (display, event, wire))
        return False;

    auto* updater = gateUpdater.load();

    if (updater == nullptr || display != watchedDisplay.load() || ! isFocusMessage (*event))
        return True;

    {
        const juce::SpinLock::ScopedLockType lock (heldLock);

        if (numHeldMessages == maxHeldMessages)
        {
            std::move (heldMessages.begin() + 1, heldMessages.end(), heldMessages.begin());
            --numHeldMessages;
            ++droppedCount;
        }

        heldMessages[(size_t) numHeldMessages++] = *event;
    }

    updater->triggerAsyncUpdate();
    return False; // not queued: the message thread puts it back if its window is on the screen
}

bool isPeerWindow (::Window window)
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            if ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle() == window)
                return true;

    return false;
}

/** Whether one of JUCE's windows is on the screen now. */
bool isOnScreen (const XlibFunctions& xlib, ::Display* display, ::Window window)
{
    XWindowAttributes attributes {};
    return xlib.getWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}
#endif
} // namespace

//==============================================================================
EmbeddedFocusGate::EmbeddedFocusGate()
{
#if JUCE_LINUX
    gateUpdater = this;
#endif
}

EmbeddedFocusGate::~EmbeddedFocusGate()
{
#if JUCE_LINUX
    unwatch();
    gateUpdater = nullptr;
    cancelPendingUpdate();
#endif
}

void EmbeddedFocusGate::watch (void* displayToWatch)
{
#if JUCE_LINUX
    auto* display = static_cast<::Display*> (displayToWatch);
    const auto* xlib = XlibFunctions::get();

    if (display == nullptr || xlib == nullptr || display == watchedDisplay.load())
        return;

    unwatch();

    xembedAtom = xlib->internAtom (display, "_XEMBED", False);
    watchedDisplay = display;

    // libX11's own converter is the one in place: the first watch of a connection replaces it.
    const auto replaced = xlib->setWireToEvent (display, ClientMessage, holdBackFocusMessages);

    if (replaced != holdBackFocusMessages)
        convertFromWire = replaced;
#else
    juce::ignoreUnused (displayToWatch);
#endif
}

void EmbeddedFocusGate::unwatch()
{
#if JUCE_LINUX
    auto* display = watchedDisplay.load();

    if (display == nullptr)
        return;

    // A connection JUCE has closed (and whose memory another may hold now) is not touched.
    if (display == XlibFunctions::getJuceDisplay())
        if (const auto* xlib = XlibFunctions::get())
            if (const auto convert = convertFromWire.load())
                xlib->setWireToEvent (display, ClientMessage, convert);

    forget();
#endif
}

void EmbeddedFocusGate::forget()
{
#if JUCE_LINUX
    watchedDisplay = nullptr;

    const juce::SpinLock::ScopedLockType lock (heldLock);
    numHeldMessages = 0;
#endif
}

void EmbeddedFocusGate::handleAsyncUpdate()
{
#if JUCE_LINUX
    std::array<XEvent, maxHeldMessages> messages;
    int numMessages = 0;

    {
        const juce::SpinLock::ScopedLockType lock (heldLock);
        std::copy_n (heldMessages.begin(), numHeldMessages, messages.begin());
        numMessages = std::exchange (numHeldMessages, 0);
    }

    auto* display = watchedDisplay.load();
    const auto* xlib = XlibFunctions::get();

    if (numMessages == 0 || display == nullptr || display != XlibFunctions::getJuceDisplay() || xlib == nullptr)
        return;

    // Looking at a window reads the connection: further messages may be held back meanwhile, and
    // wait for the next update.
    std::array<XEvent, maxHeldMessages> wanted;
    int numWanted = 0;

    // A message is of use unless its window is one of JUCE's and off the screen (or gone); each
    // window is looked at once.
    ::Window lastWindow = None;
    bool lastWanted = true;

    for (int i = 0; i < numMessages; ++i)
    {
        const auto window = messages[(size_t) i].xclient.window;

        if (i == 0 || window != lastWindow)
        {
            lastWindow = window;
            lastWanted = ! isPeerWindow (window) || isOnScreen (*xlib, display, window);
        }

        if (lastWanted)
            wanted[(size_t) numWanted++] = messages[(size_t) i];
        else
            ++droppedCount;
    }

    if (numWanted == 0)
        return;

    // Back at the head of the queue, in the order they came, and read at once.
    for (int i = numWanted; --i >= 0;)
        xlib->putBackEvent (display, &wanted[(size_t) i]);

    handedOnCount += numWanted;
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
#endif
}

int EmbeddedFocusGate::getDroppedCount() noexcept
{
    return droppedCount.load();
}

int EmbeddedFocusGate::getHandedOnCount() noexcept
{
    return handedOnCount.load();
}
