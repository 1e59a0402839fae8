// Starts that overlap (a host loading a session with several instances, renders started at once)
// race on the start-up patch guard's markers: none may take another's running load for one that
// ended with its process, and a load that did end with its process is still found, by one start.
// Each thread here is a start, with a guard of its own; the marker locks of one process exclude
// each other as those of two processes do.

#include "engine/StartupPatchGuard.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr const char* raceProduct = "Dunmerro";

struct RaceResult
{
    juce::StringArray interrupted; // every name a start took for an interrupted load
    int unmarkedLoads = 0;         // loads that ran without their marker
    int markersLeft = 0;           // markers in the folder once every start ended
};

/** starts threads, each starting rounds times as a start does: it looks for interrupted loads,
    then loads under its marker. When leftMarkerAfter is positive, a marker of a process that
    ended during its load ("Fretless") appears once the first thread has started that often. */
RaceResult race (int starts, int rounds, int leftMarkerAfter = 0)
{
    const auto folder = fixtures::makeTemporaryFolder ("pelvanore-startup-race-");
    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    std::mutex resultLock;
    RaceResult result;

    auto start = [&] (int index) {
        ready.fetch_add (1);

        while (! go.load())
            std::this_thread::yield();

        for (int round = 0; round < rounds; ++round)
        {
            if (index == 0 && round == leftMarkerAfter && leftMarkerAfter > 0)
            {
                // Whole before it has its name, as a load's marker is.
                const auto made = folder.getChildFile (juce::String (raceProduct) + ".ended.tmp");
                made.replaceWithText ("Fretless\n");
                made.moveFileTo (
                    folder.getChildFile (juce::String (raceProduct) + ".ended" + StartupPatchGuard::markerSuffix));
            }

            StartupPatchGuard guard (folder, raceProduct);
            const auto interrupted = guard.takeInterruptedLoad();
            guard.beginLoad ("Rhodes");
            const bool marked = guard.isLoading();
            guard.endLoad();

            if (interrupted.isNotEmpty() || ! marked)
            {
                const std::scoped_lock lock (resultLock);

                if (interrupted.isNotEmpty())
                    result.interrupted.add (interrupted);

                if (! marked)
                    ++result.unmarkedLoads;
            }
        }
    };

    std::vector<std::thread> threads;

    for (int i = 0; i < starts; ++i)
        threads.emplace_back (start, i);

    while (ready.load() < starts)
        std::this_thread::yield();

    go = true;

    for (auto& thread : threads)
        thread.join();

    result.markersLeft = folder.findChildFiles (juce::File::findFiles, false, "*.patch-loading*").size();
    folder.deleteRecursively();
    return result;
}
} // namespace

TEST (StartupPatchGuardRace, StartsThatOverlapNeverTakeAnotherStartsLoadForAnInterruptedOne)
{
    const auto result = race (8, 400);

    EXPECT_EQ (result.interrupted.joinIntoString (", "), "");
    EXPECT_EQ (result.unmarkedLoads, 0);
    EXPECT_EQ (result.markersLeft, 0);
}

TEST (StartupPatchGuardRace, ALoadThatEndedWithItsProcessIsFoundByOneOfTheOverlappingStarts)
{
    const auto result = race (8, 400, 100);

    EXPECT_EQ (result.interrupted.joinIntoString (", "), "Fretless");
    EXPECT_EQ (result.unmarkedLoads, 0);
    EXPECT_EQ (result.markersLeft, 0);
}

// The long form: as many starts as a large session has instances, for longer.
TEST (StartupPatchGuardRaceLong, TwentyFourStartsAtOnceForThousandsOfRounds)
{
    const auto result = race (24, 3000, 1500);

    EXPECT_EQ (result.interrupted.joinIntoString (", "), "Fretless");
    EXPECT_EQ (result.unmarkedLoads, 0);
    EXPECT_EQ (result.markersLeft, 0);
}
