// A host may cancel its audio thread (pthread_cancel) while a script's call holds it, as JACK does
// with a client thread that does not stop: the thread then unwinds with the C library's forced
// unwind, through the interpreter and the binding, and must end there, the script's lock released,
// without ending the host. The call waits in a cancellation point (a deferred cancel) or spins in C
// with asynchronous cancellation on (as a JACK thread runs); each case runs in a child process, so
// that an abort shows as a failure. The interpreter the cancel left half-way is never used again:
// the render thread skips the script until the message thread has loaded it afresh, and after
// fifty cancelled calls the script behaves as a fresh one, down to an error raised outside any
// protected call, which reaches Lua's panic as on a fresh interpreter (not the dead thread's
// stack).

#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace
{
/** What the script's Hold () does: waits in a read of a pipe no one writes, or spins. */
struct Hold
{
    bool asynchronous = false;
    int pipe[2] = { -1, -1 };
    std::atomic<bool> entered { false };
};

int hold (lua_State* L)
{
    auto& how = *static_cast<Hold*> (lua_touserdata (L, lua_upvalueindex (1)));

    if (how.asynchronous)
    {
        pthread_setcanceltype (PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
        how.entered.store (true);
        for (volatile unsigned long spin = 0;; spin = spin + 1)
        {
        }
    }

    how.entered.store (true);
    char byte = 0;
    const auto got = read (how.pipe[0], &byte, 1);
    return got > 0 ? 0 : 0;
}

constexpr const char* heldScript = "function OnNote (c, p, v) Note (c, p, v) Hold () end";

/** The note played through the binding alone, or through the machine, as the rack plays it. */
struct Played
{
    fixtures::ScriptRig* binding = nullptr;
    fixtures::ScriptBlocks* machine = nullptr;
    int pitch = 60;
};

void* playNote (void* context)
{
    const auto& played = *static_cast<Played*> (context);

    if (played.binding != nullptr)
    {
        played.binding->api.beginBlock();
        played.binding->api.callNote (1, played.pitch, 100, 0.0);
    }
    else
    {
        played.machine->block ({ fixtures::note (1, played.pitch, 1) });
    }

    return nullptr;
}

/** Plays a note whose OnNote calls Hold () on a thread of its own, cancels the thread once it
    holds, and exits 0 when the thread ended cancelled with the script's lock free. */
[[noreturn]] void cancelAHeldCall (bool asynchronous, bool throughTheMachine)
{
    Hold how;
    how.asynchronous = asynchronous;
    if (pipe (how.pipe) != 0)
        std::_Exit (2);

    std::optional<fixtures::ScriptRig> binding;
    std::optional<fixtures::ScriptBlocks> machine;
    Played played;

    if (throughTheMachine)
    {
        machine.emplace (heldScript);
        if (machine->machine == nullptr)
            std::_Exit (3);
        played.machine = &*machine;
    }
    else
    {
        binding.emplace (heldScript);
        if (! binding->loaded)
            std::_Exit (3);
        played.binding = &*binding;
    }

    LuaAPI& api = throughTheMachine ? *machine->machine->getAPI() : binding->api;
    lua_pushlightuserdata (api.getState(), &how);
    lua_pushcclosure (api.getState(), hold, 1);
    lua_setglobal (api.getState(), "Hold");

    pthread_t thread;
    if (pthread_create (&thread, nullptr, playNote, &played) != 0)
        std::_Exit (4);

    while (! how.entered.load())
        std::this_thread::yield();

    pthread_cancel (thread);
    void* result = nullptr;
    pthread_join (thread, &result);

    const bool lockFree = api.getScriptLock().tryEnter();
    std::_Exit (result == PTHREAD_CANCELED && lockFree ? 0 : 5);
}

//==============================================================================
/** OnNote counts its calls and sends its note; the start of note 61 holds (Hold ()), and the start
    of note 62 raises an error. */
constexpr const char* callCountingScript = "calls = 0\n"
                                           "function OnNote (c, p, v)\n"
                                           "  if p == 61 and v > 0 then Hold () end\n"
                                           "  if p == 62 and v > 0 then error ('raised in OnNote') end\n"
                                           "  calls = calls + 1\n"
                                           "  Note (c, p, v)\n"
                                           "end\n";

#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
constexpr bool underThreadSanitizer = true;
 #else
constexpr bool underThreadSanitizer = false;
 #endif
#else
constexpr bool underThreadSanitizer = false;
#endif

[[noreturn]] void failWith (int code, const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::_Exit (code);
}

/** Fifty calls cancelled with their thread, each followed by the message thread's turn, which loads
    the script again; then a thousand calls, an error in OnNote, and an error raised outside any
    protected call: the last reaches Lua's panic and aborts, as on a fresh interpreter. */
[[noreturn]] void callAfterCancelledCalls (bool asynchronous, bool throughTheMachine)
{
    alarm (120); // an interpreter used half-way may hang as well as fault

    Hold how;
    how.asynchronous = asynchronous;
    if (pipe (how.pipe) != 0)
        failWith (2, "no pipe");

    std::optional<fixtures::ScriptRig> binding;
    std::optional<fixtures::ScriptBlocks> machine;
    Played played;

    if (throughTheMachine)
    {
        machine.emplace (callCountingScript);
        if (machine->machine == nullptr)
            failWith (3, "the script did not load");
        played.machine = &*machine;
    }
    else
    {
        binding.emplace (callCountingScript);
        if (! binding->loaded)
            failWith (3, "the script did not load");
        played.binding = &*binding;
    }

    LuaAPI& api = throughTheMachine ? *machine->machine->getAPI() : binding->api;

    // Hold (), into whatever interpreter the script has now, in a protected call.
    const auto giveHold = [&] {
        try
        {
            const juce::ScopedLock sl (api.getScriptLock());
            api.getInterpreterForScript().call ([&] (lua_State* L) {
                lua_pushlightuserdata (L, &how);
                lua_pushcclosure (L, hold, 1);
                lua_setglobal (L, "Hold");
            });
        }
        catch (const luabridge::LuaException& e)
        {
            failWith (4, e.what());
        }
    };

    // The message thread's turn: a host's timer, or the binding's owner.
    const auto messageThreadTurn = [&] {
        if (throughTheMachine)
        {
            machine->machine->releaseRetired();
        }
        else
        {
            juce::String description, link;
            api.renewIfCutOff (description, link);
        }
    };

    const auto play = [&] (int pitch, int velocity) {
        if (throughTheMachine)
        {
            machine->block (velocity > 0 ? std::vector<TrackedNote> { fixtures::note (1, pitch, 1) }
                                         : std::vector<TrackedNote> {});
        }
        else
        {
            binding->api.beginBlock();
            binding->api.callNote (1, pitch, velocity, 0.0);
        }
    };

    for (int round = 0; round < 50; ++round)
    {
        giveHold();
        how.entered.store (false);

        played.pitch = 61;
        pthread_t thread;
        if (pthread_create (&thread, nullptr, playNote, &played) != 0)
            failWith (5, "no thread");

        while (! how.entered.load())
            std::this_thread::yield();

        pthread_cancel (thread);
        void* result = nullptr;
        pthread_join (thread, &result);

        if (result != PTHREAD_CANCELED)
            failWith (6, "the held call's thread was not cancelled");

        // Until the message thread's turn the render thread skips the script: the call is not made.
        if (! api.isCutOff())
            failWith (7, "the cancelled call left the interpreter in use");

        if (throughTheMachine)
            play (60, 0); // the held note ends; its end waits for the script
        else if (api.deliverNote (1, 60, 100) != LuaAPI::Delivery::skipped)
            failWith (8, "a call reached the cut-off interpreter");

        messageThreadTurn();

        if (api.isCutOff() || ! api.isReady())
            failWith (9, "the script was not loaded again");
    }

    const auto console = fixtures::consoleOf (api);
    if (console.isEmpty() || ! console[console.size() - 1].endsWith (LuaAPI::renewalNotice))
        failWith (
            10, ("the console did not say the script was loaded again: " + console.joinIntoString ("\n")).toRawUTF8());

    // The note ends that waited for the script reach it first.
    play (60, 0);
    const double before = api.getNumberGlobal ("calls").value_or (-1.0);

    for (int call = 0; call < 1000; ++call)
        play (60, call % 2 == 0 ? 100 : 0);

    if (api.getNumberGlobal ("calls") != before + 1000.0)
        failWith (11, "the thousand calls did not all run once");

    play (62, 100);
    const auto errors = fixtures::consoleOf (api);
    if (errors.size() != 1 || ! errors[0].contains ("raised in OnNote"))
        failWith (12, ("the error in OnNote was not said: " + errors.joinIntoString ("\n")).toRawUTF8());

    play (60, 100); // through the machine, note 62's end comes first
    if (api.getNumberGlobal ("calls") != before + 1000.0 + (throughTheMachine ? 2.0 : 1.0))
        failWith (13, "the call after the error did not run");

    // Outside any protected call: Lua's panic, which ends the program.
    const juce::ScopedLock sl (api.getScriptLock());
    lua_State* L = api.getState();
    lua_pushstring (L, "raised outside");
    lua_error (L);
    failWith (14, "lua_error returned");
}
} // namespace

TEST (ScriptCallCancel, AThreadCancelledInAScriptsCallEndsWithoutEndingTheProcess)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const fixtures::OwnTemporaryDirectory childrensFolders ("pelvanore-cancel-");

    for (const bool throughTheMachine : { false, true })
        for (const bool asynchronous : { false, true })
        {
            SCOPED_TRACE (::testing::Message()
                          << (throughTheMachine ? "the machine's block" : "the binding's call") << ", "
                          << (asynchronous ? "spinning, asynchronous cancellation"
                                           : "waiting in a cancellation point"));
            EXPECT_EXIT (cancelAHeldCall (asynchronous, throughTheMachine), ::testing::ExitedWithCode (0), "");
        }
}

TEST (ScriptCallCancel, AfterFiftyCallsCancelledWithTheirThreadTheScriptIsLoadedAgainAndBehavesAsAFreshOne)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const fixtures::OwnTemporaryDirectory childrensFolders ("pelvanore-cancel-");

    for (const bool throughTheMachine : { false, true })
        for (const bool asynchronous : { false, true })
        {
            // Under ThreadSanitizer one child in some hundred hung after an asynchronous cancel,
            // the script's lock never given back: its runtime delivers the signal where it chooses,
            // and not every frame's cleanup ran. The test above cancels so once a child there.
            if (asynchronous && underThreadSanitizer)
                continue;

            SCOPED_TRACE (::testing::Message()
                          << (throughTheMachine ? "the machine's block" : "the binding's call") << ", "
                          << (asynchronous ? "spinning, asynchronous cancellation"
                                           : "waiting in a cancellation point"));
            EXPECT_EXIT (callAfterCancelledCalls (asynchronous, throughTheMachine), ::testing::KilledBySignal (SIGABRT),
                         "escaped every protected call, which ends the program: raised outside");
        }
}
