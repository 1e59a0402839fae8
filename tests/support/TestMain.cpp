#include "online/HttpConnection.h"
#include "platform/CrashHandler.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // Crashes in tests are the sanitizers' to report: controllers built here install no crash
    // handler (the crash handler's own test starts a child process without this setting).
    setenv (crashHandlerSwitchVariable, "1", 0);

    // No test reaches the network: the download client refuses every host but 127.0.0.1.
    HttpConnection::setLoopbackOnly (true);

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
