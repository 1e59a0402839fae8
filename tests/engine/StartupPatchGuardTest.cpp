// The start-up patch load's markers: a marker nobody holds was left by a process that ended
// during its load; a marker of a running load is left alone.

#include "engine/StartupPatchGuard.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
class StartupPatchGuardTest : public ::testing::Test
{
protected:
    StartupPatchGuardTest() { folder().createDirectory(); }

    juce::File folder() const { return home.getMakerFolder(); }

    juce::Array<juce::File> markers() const
    {
        return folder().findChildFiles (juce::File::findFiles, false, "*.patch-loading*");
    }

    fixtures::TemporaryHome home;
};
} // namespace

TEST_F (StartupPatchGuardTest, ALoadMarksItselfUntilItEnds)
{
    StartupPatchGuard guard (folder(), "Dunmerro");
    EXPECT_EQ (guard.takeInterruptedLoad(), "");

    guard.beginLoad ("Bass Jazz");
    EXPECT_TRUE (guard.isLoading());
    ASSERT_EQ (markers().size(), 1);
    EXPECT_TRUE (markers()[0].getFileName().endsWith (".patch-loading"));
    EXPECT_EQ (markers()[0].loadFileAsString().trim(), "Bass Jazz");

    // Another instance starting now leaves the running load alone.
    StartupPatchGuard other (folder(), "Dunmerro");
    EXPECT_EQ (other.takeInterruptedLoad(), "");
    EXPECT_EQ (markers().size(), 1);

    guard.endLoad();
    EXPECT_FALSE (guard.isLoading());
    EXPECT_TRUE (markers().isEmpty());
    EXPECT_EQ (other.takeInterruptedLoad(), "");
}

TEST_F (StartupPatchGuardTest, AMarkerNobodyHoldsIsAnInterruptedLoadReportedOnce)
{
    folder().getChildFile ("Dunmerro.abc.patch-loading").replaceWithText ("Fretless\n");
    folder().getChildFile ("Dunmerro.def.patch-loading-new").replaceWithText ("");
    folder().getChildFile ("Corvella.xyz.patch-loading").replaceWithText ("Not ours\n");

    StartupPatchGuard guard (folder(), "Dunmerro");
    EXPECT_EQ (guard.takeInterruptedLoad(), "Fretless");
    EXPECT_EQ (guard.takeInterruptedLoad(), "");

    // The other product's marker is its own business.
    ASSERT_EQ (markers().size(), 1);
    EXPECT_EQ (markers()[0].getFileName(), "Corvella.xyz.patch-loading");
}

namespace
{
constexpr const char* loadingChildVariable = "PELVANORE_PATCH_LOADING_CHILD";
constexpr const char* loadingChildReady = "patch-loading-child-ready";
} // namespace

// The loading process of the next test: this test program run again with only this test.
TEST (StartupPatchGuardChild, LoadsUntilItIsKilled)
{
    const char* folder = std::getenv (loadingChildVariable);

    if (folder == nullptr)
        GTEST_SKIP() << "runs only as the child of StartupPatchGuardTest";

    StartupPatchGuard loading (juce::File (folder), "Dunmerro");
    loading.beginLoad ("Fretless");
    std::cout << loadingChildReady << std::endl;

    for (;;)
        juce::Thread::sleep (1000);
}

TEST_F (StartupPatchGuardTest, AProcessKilledDuringItsLoadLeavesAMarkerTheNextStartFinds)
{
    setenv (loadingChildVariable, folder().getFullPathName().toRawUTF8(), 1);

    juce::ChildProcess child;
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const bool started = child.start (juce::StringArray { program, "--gtest_filter=StartupPatchGuardChild.*" },
                                      juce::ChildProcess::wantStdOut);
    unsetenv (loadingChildVariable);
    ASSERT_TRUE (started);

    // Byte by byte: the child's pipe is read through a stream that waits for a whole request.
    juce::String output;
    char byte = 0;

    while (! output.contains (loadingChildReady))
    {
        ASSERT_EQ (child.readProcessOutput (&byte, 1), 1) << "the child ended before it loaded:\n" << output;
        output += juce::String::charToString ((juce::juce_wchar) (unsigned char) byte);
    }

    StartupPatchGuard guard (folder(), "Dunmerro");
    EXPECT_EQ (guard.takeInterruptedLoad(), "") << "the child is still loading";
    EXPECT_EQ (markers().size(), 1);

    ASSERT_TRUE (child.kill()); // SIGKILL
    child.waitForProcessToFinish (10000);

    EXPECT_EQ (guard.takeInterruptedLoad(), "Fretless");
    EXPECT_TRUE (markers().isEmpty());
}
