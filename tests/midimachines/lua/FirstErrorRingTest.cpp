// The errors of a script's play said once per kind: a kind is the callback and the place the
// error names (or its text, without a place); repeats and kinds past the limit are counted, and
// the first ones wait for the log, which reads their line numbers.

#include "midimachines/lua/FirstErrorRing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Passes the length without the terminator, since isFirst takes a pointer and a size. A false
// result means either a repeat or a new kind that came past the limit.
bool isFirstError (FirstErrorRing& ring, int callback, const char* message)
{
    return ring.isFirst (callback, message, std::strlen (message));
}
} // namespace

TEST (FirstErrorRing, EachPlaceOfEachCallbackIsSaidOnceAndRepeatsAreCounted)
{
    FirstErrorRing ring (64);
    EXPECT_TRUE (isFirstError (ring, 3, "[string \"x = 1\"]:12: boom"));
    EXPECT_FALSE (isFirstError (ring, 3, "[string \"x = 1\"]:12: another text, the same place"));
    EXPECT_TRUE (isFirstError (ring, 3, "[string \"x = 1\"]:13: boom"));
    EXPECT_TRUE (isFirstError (ring, 4, "[string \"x = 1\"]:12: boom")) << "another callback";
    EXPECT_TRUE (isFirstError (ring, 3, "(error object is a table value)"));
    EXPECT_FALSE (isFirstError (ring, 3, "(error object is a table value)"));
    EXPECT_TRUE (isFirstError (ring, 3, "(error object is a nil value)")) << "without a place, the text is the kind";
    EXPECT_EQ (ring.getRepeated(), 2);

    for (int line = 100; line < 100 + FirstErrorRing::maxSaidErrors; ++line)
        isFirstError (ring, 3, ("[string \"x\"]:" + std::to_string (line) + ": e").c_str());

    EXPECT_EQ (ring.getRepeated(), 2 + 5) << "past the limit new kinds are only counted";
    // Callback 5 has raised nothing yet, so only the limit can make this false.
    EXPECT_FALSE (isFirstError (ring, 5, "a new kind"));
}

TEST (FirstErrorRing, TheFirstErrorsWaitForTheLogInOrderAndAFullRingDropsTheRest)
{
    FirstErrorRing ring (64);
    for (int i = 0; i < 10; ++i)
    {
        const auto line = "error " + std::to_string (i);
        ring.push (line.data(), line.size());
    }

    std::vector<std::string> popped;
    // An empty ring makes pop return false, which ends the loop.
    for (std::string message; ring.pop (message);)
        popped.push_back (message);

    // Stops the test on a wrong count, as front and back need a non-empty vector. "error 7" to
    // "error 9" are the ones dropped: a full ring refuses new messages and keeps the old.
    ASSERT_EQ (popped.size(), 7u);
    EXPECT_EQ (popped.front(), "error 0");
    EXPECT_EQ (popped.back(), "error 6");
}

TEST (FirstErrorRing, SplitErrorPlaceReadsTheLineOfMessagesPlacedInTheScript)
{
    using Split = std::optional<std::pair<int, std::string>>;
    // With several script places in a row the last one gives the line, so 7, 4, 2 yields 2.
    // "Helpers.lua:4:" is not a [string "..."] place and stays in the text. One space after the
    // colon is optional.
    const std::pair<const char*, Split> cases[] = {
        { "[string \"function OnNote ()...\"]:12: boom", std::make_pair (12, std::string ("boom")) },
        { "[string \"x\"]:7:", std::make_pair (7, std::string()) },
        { "[string \"x\"]:3:no space", std::make_pair (3, std::string ("no space")) },
        { "[string \"x\"]:7: [string \"x\"]:4: boom", std::make_pair (4, std::string ("boom")) },
        { "[string \"x\"]:7: [string \"x\"]:4: [string \"x\"]:2: deep", std::make_pair (2, std::string ("deep")) },
        { "[string \"x\"]:7: Helpers.lua:4: boom", std::make_pair (7, std::string ("Helpers.lua:4: boom")) },
        { "[string \"x\"]: no line", std::nullopt },
        { "[string \"x = 1", std::nullopt },
        { "(error object is a table value)", std::nullopt },
        { "boom", std::nullopt },
        { "", std::nullopt },
    };

    for (const auto& [message, expected] : cases)
        EXPECT_EQ (FirstErrorRing::splitErrorPlace (message), expected) << message;
}
