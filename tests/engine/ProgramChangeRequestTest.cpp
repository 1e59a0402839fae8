// A program change without the controller: the patch it asks for in the folder as it is, the
// countdown that loads only the last of a burst, the patch already loaded that is skipped, the
// failure that is logged, and the start-up's load at once.

#include "engine/ProgramChangeRequest.h"
#include "support/PatchCollaborators.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
constexpr int updatesUntilLoad = 4;

class ProgramChangeRequestTest : public fixtures::PatchCollaboratorTest
{
protected:
    /** Updates the request times times, with currentName loaded. */
    void update (int times, const juce::String& currentName = {})
    {
        for (int i = 0; i < times; ++i)
            request.update (currentName);
    }

    juce::StringArray loads, log;
    std::set<juce::String> failing; // patches whose load fails

    ProgramChangeRequest request { updatesUntilLoad, patches, observers,
                                   [this] (const juce::String& name) {
                                       loads.add (name);
                                       return failing.count (name) == 0;
                                   },
                                   [this] (const juce::String& text) { log.add (text); } };
};
} // namespace

TEST_F (ProgramChangeRequestTest, AsksForTheNumberedPatchElseTheProgramsPlaceInTheFolderAsItIsNow)
{
    // The list: 004 _Fuzz, 007 _Slap, 7, Default, Rhodes.
    for (const auto* name : { "004 _Fuzz", "007 _Slap", "7" })
        writePatch (name);

    struct Case
    {
        int program;
        const char* expected;
    };

    const Case cases[] = {
        { 4, "004 _Fuzz" },
        { 7, "007 _Slap" }, // the first of two names carrying 7
        { 0, "004 _Fuzz" }, // no name carries 0: index 0 of 5
        { 8, "Default" },   // no name carries 8: index 8 mod 5
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.program);
        observer.calls.clear();
        log.clear();

        request.receive (c.program);
        EXPECT_EQ (observer.calls, juce::StringArray ("requested " + juce::String (c.expected)));
        EXPECT_EQ (log, juce::StringArray ("Program Change " + juce::String (c.program)));
        EXPECT_EQ (request.getRequestedName(), c.expected);
        EXPECT_EQ (request.getCountdown(), updatesUntilLoad);
    }

    // A numbered patch saved since the last change is found by the next one.
    writePatch ("012 _Lead");
    request.receive (12);
    EXPECT_EQ (request.getRequestedName(), "012 _Lead");
    EXPECT_TRUE (loads.isEmpty()) << "nothing loads before the countdown ends";
}

TEST_F (ProgramChangeRequestTest, LoadsOnlyTheLastOfABurstWhenItsCountdownEnds)
{
    writePatch ("001 _One");
    writePatch ("002 _Two");

    request.receive (1);
    update (updatesUntilLoad - 1);
    request.receive (2);
    update (updatesUntilLoad - 1);
    EXPECT_TRUE (loads.isEmpty());
    EXPECT_EQ (request.getCountdown(), 1);

    update (1);
    EXPECT_EQ (loads, juce::StringArray ("002 _Two"));
    EXPECT_EQ (observer.calls.strings.getLast(), "message Patch: 002 _Two");
    EXPECT_EQ (request.getCountdown(), 0);
    EXPECT_EQ (request.getRequestedName(), "002 _Two") << "the patch asked for stays known once loaded";

    update (3 * updatesUntilLoad);
    EXPECT_EQ (loads.size(), 1) << "nothing is left to load";
}

TEST_F (ProgramChangeRequestTest, SkipsThePatchAlreadyLoadedAndLogsOneThatFails)
{
    writePatch ("001 _One");
    writePatch ("005 _Broken");
    failing.insert ("005 _Broken");

    struct Case
    {
        const char* name;
        int program;
        const char* current;
        juce::StringArray expectedLoads;
        const char* expectedLine;
        bool told;
    };

    const Case cases[] = {
        { "loaded already", 1, "001 _One", {}, "Program Change ignored: the patch 001 _One is already loaded", false },
        { "another patch loaded", 1, "Rhodes", { "001 _One" }, nullptr, true },
        { "a patch that fails", 5, "001 _One", { "005 _Broken" }, "Error loading project: 005 _Broken", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loads.clear();
        observer.calls.clear();

        request.receive (c.program);
        log.clear();
        update (3 * updatesUntilLoad, c.current);

        EXPECT_EQ (loads, c.expectedLoads) << "tried once at most";
        EXPECT_EQ (log, c.expectedLine != nullptr ? juce::StringArray (c.expectedLine) : juce::StringArray());
        EXPECT_EQ (observer.calls.contains ("message Patch: " + request.getRequestedName()), c.told);
    }
}

TEST_F (ProgramChangeRequestTest, TheStartUpLoadsTheLastRequestAtOnceUntilAHostStateReplacesIt)
{
    writePatch ("003 _Three");
    EXPECT_FALSE (request.loadNow()) << "nothing was asked for";

    // Counting down: loaded now, and not again when the countdown would have ended.
    request.receive (3);
    EXPECT_TRUE (request.loadNow());
    EXPECT_EQ (request.getCountdown(), 0);
    update (2 * updatesUntilLoad);
    EXPECT_EQ (loads, juce::StringArray ("003 _Three"));

    // Loaded by its countdown already: loaded again.
    request.receive (3);
    update (updatesUntilLoad);
    EXPECT_TRUE (request.loadNow());
    EXPECT_EQ (loads, juce::StringArray ({ "003 _Three", "003 _Three", "003 _Three" }));

    // A patch that cannot be loaded says so.
    failing.insert ("003 _Three");
    log.clear();
    EXPECT_FALSE (request.loadNow());
    EXPECT_EQ (log, juce::StringArray ("Error loading project: 003 _Three"));

    // A host's state replaces the request, also one still counting down.
    request.receive (3);
    request.forget();
    EXPECT_EQ (request.getRequestedName(), "");
    EXPECT_EQ (request.getCountdown(), 0);
    EXPECT_FALSE (request.loadNow());
    update (2 * updatesUntilLoad);
    EXPECT_EQ (loads.size(), 4);
}
