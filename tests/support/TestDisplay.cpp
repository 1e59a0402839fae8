// The display for tests that open windows and move the pointer. Tests run in parallel processes,
// and on one shared display their windows would overlap and their pointer moves reach each
// other's windows; so each such process gets an X server of its own (Xvfb, when installed) and
// falls back to the display it was given otherwise. The server ends with the process: it is
// started with -terminate and this process keeps a connection open until it exits.
//
// A bare X server also lacks the atoms a window manager creates, which JUCE's window code looks up
// without creating them (and, in a program that is not a JUCE application, any X error ends the
// process); they are created here, as a window manager would.

#include <X11/Xlib.h>

#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace fixtures
{
namespace
{
constexpr int serverStartTimeoutMs = 10000;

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
    int pipeFds[2];

    if (pipe (pipeFds) != 0)
        return false;

    const auto writeFd = std::to_string (pipeFds[1]);
    const char* argv[] = { "Xvfb",         "-displayfd", writeFd.c_str(), "-screen",    "0",
                           "1280x1024x24", "-nolisten",  "tcp",           "-terminate", nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addclose (&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t server = 0;
    const bool started = posix_spawnp (&server, "Xvfb", &actions, nullptr, const_cast<char**> (argv), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    close (pipeFds[1]);

    std::string number;

    if (started)
    {
        pollfd readable { pipeFds[0], POLLIN, 0 };
        char c = 0;

        while (poll (&readable, 1, serverStartTimeoutMs) > 0 && read (pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
    }

    close (pipeFds[0]);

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

    if (! startOwnServer() && std::getenv ("DISPLAY") == nullptr)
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
}
} // namespace fixtures
