#include "support/XvfbServer.h"

#include <X11/Xlib.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fixtures
{
namespace
{
constexpr int serverStartTimeoutMs = 10000;
} // namespace

std::string startXvfb (const char* option, pid_t& pid)
{
    pid = 0;
    int pipeFds[2];

    if (pipe (pipeFds) != 0)
        return {};

    const auto writeFd = std::to_string (pipeFds[1]);
    std::vector<const char*> argv { "Xvfb", "-displayfd",   writeFd.c_str(), "-screen",
                                    "0",    "1280x1024x24", "-nolisten",     "tcp" };

    if (option != nullptr)
        argv.push_back (option);

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addclose (&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    const bool started = posix_spawnp (&pid, "Xvfb", &actions, nullptr, const_cast<char**> (argv.data()), environ) == 0;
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
    else
    {
        pid = 0;
    }

    close (pipeFds[0]);
    return number;
}

bool createWindowManagerAtoms (const std::string& displayName)
{
    auto* display = XOpenDisplay (displayName.c_str());

    if (display == nullptr)
        return false;

    for (const auto* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
           "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE",
           "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS",
           "_NET_WORKAREA", "_MOTIF_WM_HINTS" })
        XInternAtom (display, name, False);

    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

//==============================================================================
PrivateXServer::PrivateXServer()
{
    const auto number = startXvfb ("-noreset", pid);

    if (number.empty() || ! createWindowManagerAtoms (":" + number))
    {
        end();
        return;
    }

    displayName = ":" + number;
}

PrivateXServer::~PrivateXServer()
{
    end();
}

void PrivateXServer::end()
{
    if (pid <= 0)
        return;

    ::kill (pid, SIGTERM);
    waitpid (pid, nullptr, 0);
    pid = 0;
}
} // namespace fixtures
