#include "midimachines/lua/ScriptStackLimit.h"

#include "platform/ThreadStack.h"

#include <lua.hpp>

void ScriptStackLimit::check (lua_State* L)
{
    if (ThreadStack::bytesLeft() < callBytes)
        luaL_error (L, "C stack overflow");
}
