// pelvanore_desktop_settings: the settings manager of the display DISPLAY names, as a desktop's
// settings daemon is, naming the theme a desktop without settings of its own has. The test script
// runs it on the display its tests share: without one, each test that makes JUCE's desktop starts
// a gsettings child process to ask for the theme. It prints "ready" once it owns the settings and
// stays until it is ended or the server goes; status 1 when it cannot connect or the settings
// have another owner.

#include "support/XvfbServer.h"

#include <X11/Xlib.h>

#include <cstdio>

int main()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "pelvanore_desktop_settings: cannot connect to the display\n");
        return 1;
    }

    if (! fixtures::ownDesktopSettings (display))
    {
        std::fprintf (stderr, "pelvanore_desktop_settings: the display's settings have another owner\n");
        return 1;
    }

    std::printf ("ready\n");
    std::fflush (stdout);

    // Xlib ends the process when the server goes.
    for (XEvent event;;)
        XNextEvent (display, &event);
}
