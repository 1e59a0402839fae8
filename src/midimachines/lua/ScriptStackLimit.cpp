/*
 * Measures the stack left as the distance from the current address down to a floor. AudioCall sets
 * that floor for its lifetime, and check() compares the distance with callBytes.
 */
#include "midimachines/lua/ScriptStackLimit.h"

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/ScriptErrorPlace.h"
#include "platform/ThreadStack.h"

#include <limits>

std::size_t ScriptStackLimit::Floor::bytesLeft() noexcept
{
    const auto here = ThreadStack::here();
    auto lowest = audioFloor;

    if (lowest == 0)
    {
        if (const auto thread = std::this_thread::get_id(); thread != readThread)
        {
            readFloor = ThreadStack::readFloor();
            readThread = thread;
        }

        if (readFloor == ThreadStack::unknownFloor)
            return std::numeric_limits<std::size_t>::max();

        lowest = readFloor;
    }

    // Below the floor the unsigned difference would wrap to a huge value, hence the 0.
    return here > lowest ? here - lowest : 0;
}

ScriptStackLimit::AudioCall::AudioCall (Floor& f) noexcept
    : floor (f),
      outerFloor (f.audioFloor)
{
    if (outerFloor == 0)
    {
        const auto here = ThreadStack::here();
        // A floor of 0 would read as "no audio call", so the lowest one set is 1.
        floor.audioFloor = here > audioCallBytes ? here - audioCallBytes : 1;
    }
}

ScriptStackLimit::AudioCall::~AudioCall()
{
    floor.audioFloor = outerFloor;
}

void ScriptStackLimit::check (lua_State* L)
{
    if (LuaInterpreter::stackFloorOf (L).bytesLeft() < callBytes)
        ScriptErrorPlace::raise (L, "C stack overflow");
}
