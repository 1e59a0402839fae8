#include "midimachines/lua/ScriptCollection.h"

#include "midimachines/lua/LuaInterpreter.h"

#include <algorithm>
#include <cmath>

namespace
{
/** A collector step between blocks: kilobytes of allocation it pays for, at Lua's default pace. */
constexpr int stepKilobytes = 16;
constexpr int defaultStepMultiplier = 200;
} // namespace

void ScriptCollection::requestSteps (double kilobytes, double mostKilobytes) noexcept
{
    if (kilobytes > 0.0)
        stepKilobytesAsked = std::min (stepKilobytesAsked + kilobytes, mostKilobytes);
}

bool ScriptCollection::hasWork() const noexcept
{
    return collectionsAsked > 0 || stepKilobytesAsked > 0.0 || (wanted && allocatedInCallbacks > 0);
}

double ScriptCollection::beginWork() noexcept
{
    // What the callbacks allocated, paid for at the collector's own pace (its default step
    // multiplier, whatever the script set), and what they asked for.
    double kilobytes = stepKilobytesAsked;
    if (wanted)
        kilobytes += (double) allocatedInCallbacks / 1024.0;

    allocatedInCallbacks = 0;
    stepKilobytesAsked = 0.0;
    working = true;
    return kilobytes;
}

void ScriptCollection::work (lua_State* L, double& kilobytes, std::int64_t untilNs, double mostKilobytes)
{
    const int scriptMultiplier = lua_gc (L, LUA_GCSETSTEPMUL, defaultStepMultiplier);

    // A whole collection without a bound: at once (as Lua's own does it).
    if (untilNs == 0 && mostKilobytes <= 0.0 && collectionsAsked > 0)
    {
        lua_gc (L, LUA_GCCOLLECT, 0);
        collectionsAsked = 0;
        kilobytes = 0.0;
        atCycleEnd = true;
    }

    // In generational mode a step is a whole collection of the young values.
    if (generational)
        kilobytes = std::min (kilobytes, (double) stepKilobytes);

    double stepped = 0.0;

    while ((kilobytes > 0.0 || collectionsAsked > 0) && (untilNs == 0 || LuaInterpreter::clockNow() < untilNs)
           && (mostKilobytes <= 0.0 || stepped < mostKilobytes))
    {
        const int step =
            (int) std::ceil (std::min (kilobytes > 0.0 ? kilobytes : stepKilobytes, (double) stepKilobytes));
        kilobytes -= step;
        stepped += step;

        atCycleEnd = lua_gc (L, LUA_GCSTEP, step) != 0;

        if (atCycleEnd && collectionsAsked > 0 && ! generational)
            --collectionsAsked;
        else if (generational)
            collectionsAsked = 0;
    }

    lua_gc (L, LUA_GCSETSTEPMUL, scriptMultiplier);
}

void ScriptCollection::endWork (double kilobytesLeft) noexcept
{
    working = false;

    // What is left of the steps waits for the next time.
    if (kilobytesLeft > 0.0)
        stepKilobytesAsked += kilobytesLeft;
}
