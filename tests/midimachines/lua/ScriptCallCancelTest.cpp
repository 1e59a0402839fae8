// A host may cancel its audio thread (pthread_cancel) while a script's call holds it, as JACK does
// with a client thread that does not stop: the thread then unwinds with the C library's forced
// unwind, through the interpreter and the binding, and must end there, the script's lock released,
// without ending the host. The call waits in a cancellation point (a deferred cancel) or spins in C
// with asynchronous cancellation on (as a JACK thread runs); each case runs in a child process, so
// that an abort shows as a failure.

#include "support/LuaScripts.h"
#include "support/NoteFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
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
};

void* playNote (void* context)
{
    const auto& played = *static_cast<Played*> (context);

    if (played.binding != nullptr)
    {
        played.binding->api.beginBlock();
        played.binding->api.callNote (1, 60, 100, 0.0);
    }
    else
    {
        played.machine->block ({ fixtures::note (1, 60, 1) });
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
} // namespace

TEST (ScriptCallCancel, AThreadCancelledInAScriptsCallEndsWithoutEndingTheProcess)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";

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
