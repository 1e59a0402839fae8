// The test display is a bare X server: no window manager has created the atoms that JUCE's window
// code looks up without creating them (and, in a program that is not a JUCE application, any X
// error ends the process). Creating them once, as a window manager would, lets test windows open.
// The connection stays open for the life of the process: a bare server forgets its atoms when
// its last client leaves.

#include <X11/Xlib.h>

#include <cstdlib>
#include <initializer_list>

namespace fixtures
{
namespace
{
/** Closes the connection when the process ends. */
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
} // namespace

void prepareTestDisplay()
{
    static bool prepared = false;

    if (prepared || std::getenv ("DISPLAY") == nullptr)
        return;

    auto* display = keptOpen.display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return;

    for (const auto* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
           "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE",
           "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS",
           "_NET_WORKAREA", "_MOTIF_WM_HINTS" })
        XInternAtom (display, name, False);

    XSync (display, False);
    prepared = true;
}
} // namespace fixtures
