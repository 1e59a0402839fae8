/*
 * Starts an Xvfb process, prepares it for window code that expects a window manager and a settings
 * daemon, and ends it again. startXvfb() learns the display number through a pipe the child
 * inherits, and the caller puts ":" before it to get a display name. createWindowManagerAtoms()
 * and ownDesktopSettings() then act as ordinary X clients of a server. PrivateXServer ties the
 * first two steps to an object's lifetime and keeps the process ID that end() needs.
 */
#include "support/XvfbServer.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdint>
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
    // The child now holds the only write end, so if it exits without reporting a number, read()
    // returns 0 and the loop below stops at once instead of waiting out the timeout.
    close (pipeFds[1]);

    std::string number;

    if (started)
    {
        pollfd readable { pipeFds[0], POLLIN, 0 };
        char c = 0;

        // The timeout applies to each byte, not to the whole number. A reply of "99" and a newline
        // gives "99".
        while (poll (&readable, 1, serverStartTimeoutMs) > 0 && read (pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
    }
    else
    {
        // A failed spawn leaves the pid unspecified, and end() must not signal a stray process.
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

    // False for only_if_exists makes the server create each name it lacks.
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

bool ownDesktopSettings (Display* display, const std::string& theme)
{
    const auto selection = XInternAtom (display, "_XSETTINGS_S0", False);

    if (XGetSelectionOwner (display, selection) != None)
        return false;

    // The settings: a header (byte order, serial, count), then each setting's type, name, serial
    // and value, every field padded to four bytes, in this machine's byte order.
    std::vector<unsigned char> settings;
    const auto add32 = [&settings] (std::uint32_t value) {
        const auto* bytes = reinterpret_cast<const unsigned char*> (&value);
        settings.insert (settings.end(), bytes, bytes + sizeof (value));
    };
    const auto addPadded = [&settings] (const std::string& text) {
        settings.insert (settings.end(), text.begin(), text.end());
        // Rounds the whole buffer up, which pads the field correctly because each padded field
        // starts on a multiple of four: the 13-byte name starts at 16, ends at 29 and is filled to
        // 32.
        settings.resize ((settings.size() + 3) & ~(std::size_t) 3, 0);
    };
    const std::uint16_t bigEndianProbe = 1;
    const bool bigEndian = *reinterpret_cast<const unsigned char*> (&bigEndianProbe) == 0;
    const std::string name = "Net/ThemeName";

    settings = { (unsigned char) (bigEndian ? MSBFirst : LSBFirst), 0, 0, 0 };
    add32 (0);              // serial
    add32 (1);              // settings
    settings.push_back (1); // a string
    settings.push_back (0);
    const auto nameLength = (std::uint16_t) name.size();
    const auto* lengthBytes = reinterpret_cast<const unsigned char*> (&nameLength);
    settings.insert (settings.end(), lengthBytes, lengthBytes + sizeof (nameLength));
    addPadded (name);
    add32 (0); // the setting's serial
    add32 ((std::uint32_t) theme.size());
    addPadded (theme);

    // Never mapped; it only carries the property and owns the selection, and the server destroys
    // it when the connection closes.
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), -1, -1, 1, 1, 0, 0, 0);
    const auto settingsAtom = XInternAtom (display, "_XSETTINGS_SETTINGS", False);
    XChangeProperty (display, window, settingsAtom, settingsAtom, 8, PropModeReplace, settings.data(),
                     (int) settings.size());
    // Taken after the property is written, so a client that finds the owner also finds complete
    // settings.
    XSetSelectionOwner (display, selection, window, CurrentTime);
    XSync (display, False);
    return XGetSelectionOwner (display, selection) == window;
}

//==============================================================================
PrivateXServer::PrivateXServer()
{
    const auto number = startXvfb ("-noreset", pid);

    if (number.empty() || ! createWindowManagerAtoms (":" + number))
    {
        // Also covers a server that was spawned but gave no number or refused the connection;
        // isRunning() is then false and the display name stays empty.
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
    // Makes a second call, such as the destructor's after an explicit end(), do nothing.
    pid = 0;
}
} // namespace fixtures
