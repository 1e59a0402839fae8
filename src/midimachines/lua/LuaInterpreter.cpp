#include "midimachines/lua/LuaInterpreter.h"

#include "midimachines/lua/LuaSandbox.h"

#include <cstdio>

LuaInterpreter::LuaInterpreter (const Limits& l)
    : limits (l),
      pool (l.memoryBytes),
      blockMessage ("stopped: the callbacks of one audio block ran longer than " + std::to_string (l.blockInstructions)
                    + " Lua instructions"),
      callMessage ("stopped: the script ran longer than " + std::to_string (l.callInstructions) + " Lua instructions")
{
    state = lua_newstate (&LuaInterpreter::allocate, this);

    if (state == nullptr)
        return;

    lua_atpanic (state, &LuaInterpreter::panic);
    beginBlock();

    try
    {
        MessageThreadCall opening (*this);
        call ([] (lua_State* L) { LuaSandbox::openLibraries (L); });
    }
    catch (const luabridge::LuaException&)
    {
        close();
    }
}

LuaInterpreter::~LuaInterpreter()
{
    close();
}

void LuaInterpreter::close()
{
    if (state == nullptr)
        return;

    // Finalizers run while the state closes; each runs protected, on the message thread's budget.
    MessageThreadCall closing (*this);
    lua_close (state);
    state = nullptr;
}

//==============================================================================
void* LuaInterpreter::allocate (void* ud, void* block, std::size_t oldSize, std::size_t newSize) noexcept
{
    return LuaMemoryPool::allocate (&static_cast<LuaInterpreter*> (ud)->pool, block, oldSize, newSize);
}

void LuaInterpreter::renewBudget (long instructions, const char* message) noexcept
{
    remaining = instructions;
    spent = false;
    spentMessage = message;

    // Restarts the count of the main thread (a spent budget left it checking every instruction).
    if (state != nullptr)
        lua_sethook (state, &LuaInterpreter::countHook, LUA_MASKCOUNT, hookInterval);
}

void LuaInterpreter::beginBlock() noexcept
{
    renewBudget (limits.blockInstructions, blockMessage.c_str());
}

bool LuaInterpreter::isBudgetSpent (lua_State* L) noexcept
{
    void* ud = nullptr;
    lua_getallocf (L, &ud);
    return static_cast<LuaInterpreter*> (ud)->spent;
}

void LuaInterpreter::countHook (lua_State* L, lua_Debug*)
{
    void* ud = nullptr;
    lua_getallocf (L, &ud);
    auto& self = *static_cast<LuaInterpreter*> (ud);

    // Coroutines carry their own count, copied from the thread that made them.
    const int count = lua_gethookcount (L);
    self.remaining -= count;

    if (self.remaining > 0)
    {
        if (count != hookInterval)
            lua_sethook (L, &LuaInterpreter::countHook, LUA_MASKCOUNT, hookInterval);
        return;
    }

    // From now on every instruction raises again, so a pcall in the script cannot keep it going.
    self.spent = true;
    lua_sethook (L, &LuaInterpreter::countHook, LUA_MASKCOUNT, 1);
    luaL_where (L, 0);
    lua_pushstring (L, self.spentMessage);
    lua_concat (L, 2);
    lua_error (L);
}

int LuaInterpreter::panic (lua_State* L)
{
    // Unreachable while every entry is protected; Lua aborts after this returns.
    std::fprintf (stderr, "PANIC: unprotected error in call to Lua API (%s)\n", describeError (L, -1).c_str());
    return 0;
}

//==============================================================================
LuaInterpreter::MessageThreadCall::MessageThreadCall (LuaInterpreter& owner) noexcept
    : interpreter (owner),
      savedRemaining (owner.remaining),
      savedSpent (owner.spent),
      savedMessage (owner.spentMessage)
{
    interpreter.renewBudget (interpreter.limits.callInstructions, interpreter.callMessage.c_str());
}

LuaInterpreter::MessageThreadCall::~MessageThreadCall()
{
    interpreter.renewBudget (savedRemaining, savedMessage);
    interpreter.spent = savedSpent;
}

//==============================================================================
std::string LuaInterpreter::describeError (lua_State* L, int index)
{
    switch (lua_type (L, index))
    {
        case LUA_TSTRING:
        {
            std::size_t length = 0;
            const char* text = lua_tolstring (L, index, &length);
            return std::string (text, length);
        }
        case LUA_TNUMBER:
        {
            // As lua_tostring writes a number, without converting the value in place.
            char text[64];
            std::snprintf (text, sizeof (text), LUA_NUMBER_FMT, (double) lua_tonumber (L, index));
            return text;
        }
        default:
            return std::string ("(error object is a ") + lua_typename (L, lua_type (L, index)) + " value)";
    }
}

std::string LuaInterpreter::takeError (int base)
{
    if (lua_gettop (state) <= base)
        return "missing error";

    auto text = describeError (state, -1);
    lua_settop (state, base);
    return text;
}
