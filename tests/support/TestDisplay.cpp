// The display for tests that open windows and move the pointer. Tests run in parallel processes,
// and on one shared display their windows would overlap and their pointer moves reach each
// other's windows; so each such process gets an X server of its own (Xvfb, when installed) and
// falls back to the display it was given otherwise. The server ends with the process: it is
// started with -terminate and this process keeps a connection open until it exits. The display
// is given the atoms a window manager creates (createWindowManagerAtoms()) and, on a server of its
// own, the theme a settings manager names (ownDesktopSettings()).

#include "support/XvfbServer.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace fixtures
{
namespace
{
/** Closes the connection when the process ends, which ends a server of our own. */
struct KeptConnection
{
    ~KeptConnection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display = nullptr;
};

KeptConnection keptOpen;

/** Starts Xvfb on a free display and points DISPLAY at it; false when it cannot. */
bool startOwnServer()
{
    pid_t server = 0;
    const auto number = startXvfb ("-terminate", server);

    if (number.empty())
        return false;

    setenv ("DISPLAY", (":" + number).c_str(), 1);
    return true;
}
} // namespace

void prepareTestDisplay()
{
    static bool prepared = false;

    if (prepared)
        return;

    prepared = true;

    const bool ownServer = startOwnServer();

    if (! ownServer && std::getenv ("DISPLAY") == nullptr)
        return;

    // Kept open, this connection also keeps the atoms, the settings (on a server of our own; a
    // shared display's owner could go while others read) and our own server until the end.
    keptOpen.display = XOpenDisplay (nullptr);

    if (keptOpen.display == nullptr)
        return;

    createWindowManagerAtoms (DisplayString (keptOpen.display));

    if (ownServer)
        ownDesktopSettings (keptOpen.display);
}

bool testDisplayReady()
{
    prepareTestDisplay();
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != '\0';
}
} // namespace fixtures
