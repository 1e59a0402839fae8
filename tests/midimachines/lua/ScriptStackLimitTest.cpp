// A script that nests the system's functions through its own (a string.gsub whose replacement
// calls string.gsub again, a __tostring that formats itself, a reader of load() that loads again)
// on a thread with a small stack, as a host's audio thread may have: the script stops with Lua's
// own "C stack overflow", said once, and the thread's stack is never reached, in OnNote and while
// the script loads; the notes of every block still come out. Before, each string.gsub level kept
// the matcher's tables (some 20 KB) on the stack, and 40 levels ran off the end of a 512 KB
// audio thread.

#include "support/AllocationGuard.h"
#include "support/HeardMidi.h"
#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"

#include "midimachines/lua/ScriptStackLimit.h"

#include <gtest/gtest.h>

#include <functional>
#include <pthread.h>

using fixtures::note;

namespace
{
/** Smaller than any host's audio thread we know of (JACK's has 512 KB). */
constexpr std::size_t smallStackBytes = 256u << 10;

/** Runs work on a thread of its own whose stack has the given size, and waits for it. */
void runOnStackOf (std::size_t bytes, const std::function<void()>& work)
{
    struct Job
    {
        const std::function<void()>* work;

        static void* run (void* context)
        {
            (*static_cast<Job*> (context)->work)();
            return nullptr;
        }
    } job { &work };

    pthread_attr_t attributes;
    pthread_attr_init (&attributes);
    pthread_attr_setstacksize (&attributes, bytes);
    pthread_t thread;
    ASSERT_EQ (pthread_create (&thread, &attributes, &Job::run, &job), 0);
    pthread_join (thread, nullptr);
    pthread_attr_destroy (&attributes);
}

/** Each defines nest (n), which goes n levels deep through the system's functions. */
struct Nesting
{
    const char* name;
    const char* script;
};

const Nesting nestings[] = {
    { "string.gsub, its replacement a function",
      "function nest (n) if n > 0 then string.gsub ('a', 'a', function () nest (n - 1) end) end end\n" },
    { "string.gsub, its replacement a table whose __index nests",
      "local meta = { __index = function (t) nest (t.n - 1) return 'x' end }\n"
      "function nest (n) if n > 0 then string.gsub ('a', 'a', setmetatable ({ n = n }, meta)) end end\n" },
    { "string.gsub called by pcall, its error raised again",
      "function nest (n)\n"
      "  if n == 0 then return end\n"
      "  local ok, e = pcall (string.gsub, 'a', 'a', function () nest (n - 1) end)\n"
      "  if not ok then error (e, 0) end\n"
      "end\n" },
    { "string.format of a value whose __tostring nests",
      "local meta = { __tostring = function (t) nest (t.n - 1) return 'x' end }\n"
      "function nest (n) if n > 0 then string.format ('%s', setmetatable ({ n = n }, meta)) end end\n" },
    { "string.match inside a gsub that nests", "function nest (n) if n > 0 then string.gsub ('ab', '(a)', function () "
                                               "string.match ('xy', '(x)(y)') nest (n - 1) end) end "
                                               "end\n" },
    { "load, its reader nesting", "function nest (n)\n"
                                  "  if n == 0 then return end\n"
                                  "  local given = false\n"
                                  "  local chunk, e = load (function () if given then return nil end given = true nest "
                                  "(n - 1) return 'x = 1' end)\n"
                                  "  if not chunk then error (e, 0) end\n"
                                  "end\n" },
    { "Print of a value whose __tostring nests",
      "local meta = { __tostring = function (t) nest (t.n - 1) return 'x' end }\n"
      "function nest (n) if n > 0 then Print (setmetatable ({ n = n }, meta)) end end\n" },
};

const int depths[] = { 40, 60, 190 };
constexpr int deepest = 190;
} // namespace

TEST (ScriptStackLimit, NestingInOnNoteOnAThreadWithASmallStackStopsWithLuasCStackOverflowSaidOnce)
{
    for (const auto& nesting : nestings)
        for (const int depth : depths)
        {
            SCOPED_TRACE (std::string (nesting.name) + ", " + std::to_string (depth) + " deep");
            fixtures::ScriptBlocks rig (std::string (nesting.script) + "function OnNote (c, p, v) Note (c, p, v) nest ("
                                        + std::to_string (depth) + ") end\n");
            ASSERT_NE (rig.machine, nullptr) << rig.error;
            fixtures::HeardMidi heard;

            // From the first call on, the calls and their errors take nothing from the heap (the
            // system is not asked where the thread's stack ends). Between blocks, the script's
            // spare memory is readied as the message thread readies it (what load compiles is
            // garbage the script grows on).
            runOnStackOf (smallStackBytes, [&] {
                for (int block = 0; block < 8; ++block)
                {
                    rig.input.notes = block % 2 == 0 ? std::vector<TrackedNote> { note (1, 40 + block, 1) }
                                                     : std::vector<TrackedNote> {};

                    EXPECT_NO_HEAP_TRAFFIC (rig.machine->process (rig.audio, &rig.input));

                    heard.hear (rig.machine->outputFrame);
                    rig.machine->releaseRetired();
                }
            });

            // What fits the stack runs to its end; what does not (190 levels never do) stops.
            EXPECT_EQ (heard.starts, (std::vector<int> { 40, 42, 44, 46 }));
            const auto lines = rig.console();
            if (depth == deepest)
                ASSERT_EQ (lines.size(), 1);

            ASSERT_LE (lines.size(), 1) << lines.joinIntoString ("\n");

            if (! lines.isEmpty())
                EXPECT_TRUE (lines[0].contains ("C stack overflow")) << lines[0];
        }
}

TEST (ScriptStackLimit, NestingWhileTheScriptLoadsOnAThreadWithASmallStackStopsWithLuasCStackOverflow)
{
    for (const auto& nesting : nestings)
        for (const int depth : depths)
        {
            SCOPED_TRACE (std::string (nesting.name) + ", " + std::to_string (depth) + " deep");
            juce::String error;

            runOnStackOf (smallStackBytes, [&] {
                fixtures::ScriptMachine rig (std::string (nesting.script) + "nest (" + std::to_string (depth)
                                             + ")\nfunction OnNote (c, p, v) Note (c, p, v) end\n");
                error = rig.error;
            });

            if (depth == deepest || error.isNotEmpty())
                EXPECT_TRUE (error.contains ("C stack overflow")) << error;
        }
}

TEST (ScriptStackLimit, AThreadWithStackEnoughNestsAsDeepAsLuaAllows)
{
    // The test's own thread has megabytes: string.gsub nests 190 deep, and Lua's own limit of 200
    // C levels stops the script that goes deeper, with the same words.
    fixtures::ScriptRig rig (std::string (nestings[0].script)
                             + "nest (190) Print ('190 deep') Print (select (2, pcall (nest, 250)))\n");
    ASSERT_TRUE (rig.loaded) << rig.error;

    const auto lines = rig.console();
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[0], "190 deep");
    EXPECT_TRUE (lines[1].contains ("C stack overflow")) << lines[1];
}

TEST (ScriptStackLimit, TheStackLeftIsThatOfTheCallingThreadOrOfTheAudioCall)
{
    // Outside an audio call, the calling thread's own stack to its end; in one, what a callback
    // may take below where it entered the script, whatever the thread has.
    ScriptStackLimit::Floor floor;
    std::size_t left = 0, leftInAudioCall = 0, leftInNestedCall = 0;

    runOnStackOf (smallStackBytes, [&] {
        left = floor.bytesLeft();
        const ScriptStackLimit::AudioCall call (floor);
        leftInAudioCall = floor.bytesLeft();
        const ScriptStackLimit::AudioCall nested (floor);
        leftInNestedCall = floor.bytesLeft();
    });

    EXPECT_LT (left, smallStackBytes);
    EXPECT_GT (left, smallStackBytes - (64u << 10));
    EXPECT_LE (leftInAudioCall, ScriptStackLimit::audioCallBytes);
    EXPECT_GT (leftInAudioCall, ScriptStackLimit::audioCallBytes - (4u << 10));
    EXPECT_LE (leftInNestedCall, leftInAudioCall) << "a call inside another keeps the outer one's floor";
    EXPECT_GT (floor.bytesLeft(), smallStackBytes) << "the test's own thread has megabytes";

    {
        const ScriptStackLimit::AudioCall call (floor);
        EXPECT_LE (floor.bytesLeft(), ScriptStackLimit::audioCallBytes);
    }

    EXPECT_GT (floor.bytesLeft(), smallStackBytes) << "the audio call's floor goes with it";
}
