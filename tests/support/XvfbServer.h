#pragma once

// Xvfb servers for tests: the process's own test display (prepareTestDisplay) and servers a test
// starts and ends itself, to see what a lost display connection does (PrivateXServer).
//
// A bare X server lacks the atoms a window manager creates, which JUCE's window code looks up
// without creating them (and, in a program that is not a JUCE application, any X error ends the
// process); createWindowManagerAtoms() creates them, as a window manager would.
//
// The test's thread; no locks.

#include <string>
#include <sys/types.h>

typedef struct _XDisplay Display;

namespace fixtures
{
/** Starts Xvfb on a free display with the extra option given (null: none) and answers the
    display's number ("" when it did not start); pid receives the server's process. */
std::string startXvfb (const char* option, pid_t& pid);

/** Creates the atoms a window manager would on the server of the display named (":N"); false when
    it cannot connect. */
bool createWindowManagerAtoms (const std::string& displayName);

/** Makes this connection the display's settings manager (the XSETTINGS selection of screen 0),
    naming the theme given (by default the one a desktop without settings of its own has), as a
    desktop's settings daemon would, for as long as the connection stays open. Without one, JUCE's
    desktop asks a gsettings child process for the theme each time it is made, and a test program
    makes it again in every test. False when the selection has an owner already. */
bool ownDesktopSettings (Display* display, const std::string& theme = "Adwaita");

/** An X server of the test's own that the test may end: started with -noreset, so the atoms made
    here outlive the connection that made them. Ended (if still running) by the destructor. */
class PrivateXServer
{
public:
    PrivateXServer();
    ~PrivateXServer();

    /** False when Xvfb could not be started. */
    bool isRunning() const noexcept { return pid > 0; }

    /** ":N". */
    const std::string& getDisplayName() const noexcept { return displayName; }

    /** Ends the server and waits until it has gone. */
    void end();

private:
    pid_t pid = 0;
    std::string displayName;

    PrivateXServer (const PrivateXServer&) = delete;
    PrivateXServer& operator= (const PrivateXServer&) = delete;
};
} // namespace fixtures
