// JUCE declares its X window system (the holder of its connection) only to the files that ask for
// the X headers before its module header: this file is compiled alone (tests/CMakeLists.txt).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/HostXConnection.h"

namespace fixtures
{
namespace
{
int countedErrors = 0;

int countError (Display*, XErrorEvent*)
{
    ++countedErrors;
    return 0;
}

/** An id no client has made: the highest of the connection's own range. */
::Window neverMadeWindow (Display* display)
{
    return (::Window) (XAllocID (display) | 0xffff);
}
} // namespace

struct HostXConnection::Connection
{
    Display* display = nullptr;
    Atom xembed = None;
};

HostXConnection::HostXConnection()
    : connection (std::make_unique<Connection>())
{
    connection->display = XOpenDisplay (nullptr);

    if (connection->display != nullptr)
        connection->xembed = XInternAtom (connection->display, "_XEMBED", False);
}

HostXConnection::~HostXConnection()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

bool HostXConnection::isOpen() const noexcept
{
    return connection->display != nullptr;
}

unsigned long HostXConnection::makeWindow (int width, int height)
{
    auto* display = connection->display;
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned int) width,
                                             (unsigned int) height, 0, 0, 0);
    XMapWindow (display, window);
    XSync (display, False);
    return window;
}

void HostXConnection::show (unsigned long window, bool shouldBeShown)
{
    if (shouldBeShown)
        XMapWindow (connection->display, window);
    else
        XUnmapWindow (connection->display, window);

    XSync (connection->display, False);
}

void HostXConnection::sendFocusMessage (unsigned long embeddedWindow, bool focusIn)
{
    constexpr long focusInMessage = 4, focusOutMessage = 5;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = embeddedWindow;
    event.xclient.message_type = connection->xembed;
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = focusIn ? focusInMessage : focusOutMessage;
    XSendEvent (connection->display, embeddedWindow, False, NoEventMask, &event);
    XSync (connection->display, False);
}

void HostXConnection::makeError()
{
    XMapWindow (connection->display, neverMadeWindow (connection->display));
}

void HostXConnection::sync()
{
    XSync (connection->display, False);
}

void HostXConnection::makeErrorOnJucesConnection()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    XMapWindow (display, neverMadeWindow (display));
    XSync (display, False);
}

void HostXConnection::installCountingHandler()
{
    countedErrors = 0;
    XSetErrorHandler (countError);
}

int HostXConnection::getCountedErrors()
{
    return countedErrors;
}

bool HostXConnection::isCountingHandlerInFront()
{
    return XSetErrorHandler (countError) == countError;
}
} // namespace fixtures
