#include "online/HttpConnection.h"
#include "platform/CrashHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

int main (int argc, char** argv)
{
    // Crashes in tests are the sanitizers' to report: controllers built here install no crash
    // handler (the crash handler's own test starts a child process without this setting).
    setenv (crashHandlerSwitchVariable, "1", 0);

    // A write to a pipe or socket whose reader has gone fails with EPIPE instead of ending the
    // program, as in the hosts the plug-in runs in (a hosted plug-in's threads, or JUCE's message
    // queue while a test tears its rack down, may write to one).
    std::signal (SIGPIPE, SIG_IGN);

    // No test reaches the network: the download client refuses every host but 127.0.0.1.
    HttpConnection::setLoopbackOnly (true);

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
