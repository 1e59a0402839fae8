// os.clock in an audio callback answers the processor time read last off the audio thread plus
// the time passed since, by a clock that runs on while the program waits: it must never answer
// less than it did before, on any thread, and the work between blocks reads the processor time
// afresh once a callback has asked, so that a program that waits does not see its callbacks'
// os.clock run on with the wall clock. The waits are real, and the margins half of them.

#include "support/LuaScripts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
constexpr const char* clockScript = "function OnStart (info) offTheAudioThread = os.clock () end\n"
                                    "function OnNote (c, p, v) inTheCallback = os.clock () end\n";

constexpr auto idle = std::chrono::milliseconds (300);
constexpr double idleSeconds = 0.3;

double clockInACallback (fixtures::ScriptRig& rig)
{
    rig.api.beginBlock(); // offline: the work between blocks, at the block's start
    rig.api.callNote (1, 60, 100, 0.0);
    return rig.api.getNumberGlobal ("inTheCallback").value_or (-1.0);
}
} // namespace

TEST (ScriptProcessorClock, AReadingOffTheAudioThreadIsNeverBelowOneACallbackGave)
{
    fixtures::ScriptRig rig (clockScript);
    ASSERT_TRUE (rig.loaded) << rig.error;

    // The program waits: the callback's answer runs on with the time, the processor time does not.
    std::this_thread::sleep_for (idle);
    const double inTheCallback = clockInACallback (rig);

    juce::String description, link;
    rig.api.callStart (description, link, 0.0);
    const double offTheAudioThread = rig.api.getNumberGlobal ("offTheAudioThread").value_or (-1.0);

    EXPECT_GE (offTheAudioThread, inTheCallback);
    EXPECT_TRUE (rig.console().isEmpty());
}

TEST (ScriptProcessorClock, OnceACallbackAskedTheWorkBetweenBlocksReadsTheProcessorTimeAfresh)
{
    fixtures::ScriptRig rig (clockScript);
    ASSERT_TRUE (rig.loaded) << rig.error;

    const double first = clockInACallback (rig);
    const double second = clockInACallback (rig);
    std::this_thread::sleep_for (idle);
    const double afterTheWait = clockInACallback (rig);

    // Never back; and the wait, in which the program used next to no processor time, is not
    // counted as if it had.
    EXPECT_GE (second, first);
    EXPECT_GE (afterTheWait, second);
    EXPECT_LT (afterTheWait - second, idleSeconds / 2);
}
