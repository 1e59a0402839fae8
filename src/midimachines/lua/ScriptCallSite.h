#pragma once

// Where the script's running call runs, and the budget it runs on there: a call on the message
// thread (the main chunk, OnStart, OnEnd, the file callbacks) on one call's budget
// (LuaInterpreter::MessageThreadCall); a render-thread callback on its block's budget, its
// allocations charged (LuaInterpreter::ChargedAllocations) and its stack bounded
// (ScriptStackLimit::AudioCall). The script functions ask it what they may do (no file, widget or
// sound work in an audio callback).
//
// Threads: the thread that runs the call, under the script lock.

#include "midimachines/lua/LuaInterpreter.h"

#include <optional>

class ScriptCallSite
{
public:
    enum class Site
    {
        none,
        renderThread,
        messageThread
    };

    Site get() const noexcept { return site; }

    /** For its lifetime the running call runs at `site`, on that site's budget; the site before
        comes back afterwards. What a message-thread call took of the memory readied for the render
        thread is readied again as it ends (LuaInterpreter::MessageThreadCall). */
    class Scope
    {
    public:
        /** offline: the host renders offline (a render-thread callback may then ready memory). */
        Scope (ScriptCallSite& owner, Site site, LuaInterpreter& interpreter, bool offline);
        ~Scope() { owner.site = previous; }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        ScriptCallSite& owner;
        Site previous;
        std::optional<LuaInterpreter::MessageThreadCall> budget;
        std::optional<LuaInterpreter::ChargedAllocations> charged;
        std::optional<ScriptStackLimit::AudioCall> stack;
    };

private:
    Site site = Site::none;
};
