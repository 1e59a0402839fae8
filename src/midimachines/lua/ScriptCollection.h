#pragma once

// What a script's garbage collector is asked to do between audio blocks, and its doing it. In an
// audio callback Lua's collector rests, whatever the script set; what the callbacks allocate is
// counted here (noteAllocated()), and the collections and steps they ask for (collectgarbage in a
// callback, ScriptLibraryCosts) are kept. Between blocks work() steps the collector for all of it
// at the collector's own pace (Lua's default step multiplier, whatever the script set), until it
// is done or until a given moment; what is left waits for the next time. While the script has
// stopped the collector (collectgarbage "stop", until "restart") only the work it asks for is
// done, as Lua does it.
//
// Threads: not thread-safe; its interpreter (LuaInterpreter) is used under the script's lock.

#include <lua.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>

class ScriptCollection
{
public:
    /** Whether the script wants the collector running (collectgarbage "stop" and "restart"). */
    bool isWanted() const noexcept { return wanted; }
    void setWanted (bool isWanted) noexcept { wanted = isWanted; }

    /** A whole collection (collectgarbage ()), or `kilobytes` of steps (collectgarbage ("step",
        n)), at most mostKilobytes waiting in all. A whole collection is the end of the cycle under
        way and a whole cycle after it, or, when the collector rests at the end of a cycle, one
        cycle. */
    void requestCollection() noexcept { collectionsAsked = std::max (collectionsAsked, atCycleEnd ? 1 : 2); }

    /** The collector ran on its own (a call off the audio thread with the collector wanted): it
        may be anywhere in a cycle. */
    void noteCollectorRan() noexcept { atCycleEnd = false; }
    void requestSteps (double kilobytes, double mostKilobytes) noexcept;

    /** The collector's mode as the script set it at its top level: its steps are then whole
        collections of the young values. */
    void setGenerational (bool isGenerational) noexcept { generational = isGenerational; }

    /** What a callback allocated. */
    void noteAllocated (std::size_t bytes) noexcept { allocatedInCallbacks += bytes; }

    /** Whether callbacks allocated or asked for collections since the last work(). */
    bool hasWork() const noexcept;

    /** True while work() runs (a finalizer it runs cannot start it again). */
    bool isWorking() const noexcept { return working; }

    /** Takes what waits: answers the kilobytes of steps to make, and marks the work begun. */
    double beginWork() noexcept;

    /** Inside a protected call of L: steps the collector for `kilobytes` (less what it makes) and
        the collections asked for, until all is done, clockNow passes untilNs (0: no time bound) or
        steps of mostKilobytes are made (0: no such bound). */
    void work (lua_State* L, double& kilobytes, std::int64_t untilNs, double mostKilobytes = 0.0);

    /** Marks the work ended; the kilobytes left wait for the next time. */
    void endWork (double kilobytesLeft) noexcept;

private:
    bool wanted = true;
    bool generational = false;
    bool working = false;
    int collectionsAsked = 0;        // whole cycles to end
    bool atCycleEnd = false;         // the last step ended a cycle, and the collector rests since
    double stepKilobytesAsked = 0.0; // by collectgarbage ("step", n)
    std::size_t allocatedInCallbacks = 0;
};
