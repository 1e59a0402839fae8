#include "midimachines/lua/LuaInterpreter.h"

#include "midimachines/lua/LuaSandbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

LuaInterpreter::LuaInterpreter (const Limits& l)
    : limits (l),
      pool (l.memoryBytes),
      matcherMemory (std::make_unique<ScriptPattern::Memory>()),
      blockMessage ("stopped: ran past the " + std::to_string (l.blockInstructions)
                    + " Lua instructions of an audio block"),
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
        call ([this] (lua_State* L) { LuaSandbox::openLibraries (L, *matcherMemory); });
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
    auto& self = *static_cast<LuaInterpreter*> (ud);

    // Without a block Lua passes the kind of object in oldSize, not a size.
    const std::size_t added = block == nullptr ? newSize : (newSize > oldSize ? newSize - oldSize : 0);

    void* given = nullptr;

    if (added == 0 || ! self.chargingAllocations || self.chargeAllocation (added))
        given = LuaMemoryPool::allocate (&self.pool, block, oldSize, newSize);

    // Refused: Lua's "not enough memory" says no place; the script's line is noted for it.
    if (given == nullptr && newSize > 0 && self.state != nullptr)
        self.errorPlace.find (self.state, 0);

    return given;
}

bool LuaInterpreter::chargeAllocation (std::size_t bytes) noexcept
{
    const std::size_t cost = bytes / bytesPerInstruction;

    if (! spent && cost < (std::size_t) std::max (remaining, 0L))
    {
        remaining -= (long) cost;
        return true;
    }

    // Refused, and the budget is spent. Lua would first collect the whole heap and try again, on
    // the render thread, for every refusal a script catches: the collector rests instead.
    spent = true;
    remaining = 0;

    if (lua_gc (state, LUA_GCISRUNNING, 0) != 0)
    {
        lua_gc (state, LUA_GCSTOP, 0);
        collectorHeld = true;
    }

    return false;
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

    self.raiseSpent (L, 0);
}

void LuaInterpreter::raiseSpent (lua_State* L, int level)
{
    // From now on every instruction raises again, so a pcall in the script cannot keep it going;
    // the error's own text is not charged (no Lua instruction runs after it in this call).
    spent = true;
    chargingAllocations = false;
    lua_sethook (L, &LuaInterpreter::countHook, LUA_MASKCOUNT, 1);
    luaL_where (L, level);
    lua_pushstring (L, spentMessage);
    lua_concat (L, 2);
    lua_error (L);
    std::abort(); // lua_error does not return
}

long LuaInterpreter::budgetLeft (lua_State* L) noexcept
{
    void* ud = nullptr;
    lua_getallocf (L, &ud);
    const auto& self = *static_cast<const LuaInterpreter*> (ud);
    return self.spent ? 1 : std::max (self.remaining, 1L);
}

void LuaInterpreter::spend (lua_State* L, long instructions)
{
    void* ud = nullptr;
    lua_getallocf (L, &ud);
    auto& self = *static_cast<LuaInterpreter*> (ud);
    self.remaining -= std::max (instructions, 0L);

    if (self.spent || self.remaining <= 0)
        self.raiseSpent (L, 1);
}

int LuaInterpreter::panic (lua_State* L)
{
    // Unreachable while every entry is protected; Lua aborts after this returns.
    WrittenValue written;
    std::size_t length = 0;
    const char* text = bytesOfError (L, -1, written, length);
    std::fprintf (stderr, "A MIDI machine script's error escaped every protected call, which ends the program: %.*s\n",
                  (int) std::min (length, maxErrorBytes), text);
    return 0;
}

//==============================================================================
LuaInterpreter::MessageThreadCall::MessageThreadCall (LuaInterpreter& owner) noexcept
    : interpreter (owner),
      savedRemaining (owner.remaining),
      savedSpent (owner.spent),
      savedMessage (owner.spentMessage),
      savedCharging (owner.chargingAllocations)
{
    interpreter.renewBudget (interpreter.limits.callInstructions, interpreter.callMessage.c_str());
    interpreter.chargingAllocations = false;
}

LuaInterpreter::MessageThreadCall::~MessageThreadCall()
{
    interpreter.renewBudget (savedRemaining, savedMessage);
    interpreter.spent = savedSpent;
    interpreter.chargingAllocations = savedCharging;
}

LuaInterpreter::ChargedAllocations::ChargedAllocations (LuaInterpreter& owner) noexcept
    : interpreter (owner),
      savedCharging (owner.chargingAllocations)
{
    interpreter.chargingAllocations = true;
}

LuaInterpreter::ChargedAllocations::~ChargedAllocations()
{
    interpreter.chargingAllocations = savedCharging;

    if (! savedCharging && interpreter.collectorHeld && interpreter.state != nullptr)
    {
        interpreter.collectorHeld = false;
        lua_gc (interpreter.state, LUA_GCRESTART, 0);
    }
}

//==============================================================================
const char* LuaInterpreter::bytesOfError (lua_State* L, int index, WrittenValue& written, std::size_t& length) noexcept
{
    switch (lua_type (L, index))
    {
        case LUA_TSTRING:
            return lua_tolstring (L, index, &length);
        case LUA_TNUMBER:
            // As lua_tostring writes a number, without converting the value in place.
            std::snprintf (written.data(), written.size(), LUA_NUMBER_FMT, (double) lua_tonumber (L, index));
            break;
        default:
            std::snprintf (written.data(), written.size(), "(error object is a %s value)",
                           lua_typename (L, lua_type (L, index)));
            break;
    }

    length = std::strlen (written.data());
    return written.data();
}

std::string LuaInterpreter::describeError (lua_State* L, int index)
{
    WrittenValue written;
    std::size_t length = 0;
    const char* text = bytesOfError (L, index, written, length);
    return std::string (text, length);
}

int LuaInterpreter::protectedCall (int arguments, int results) noexcept
{
    const int handler = lua_gettop (state) - arguments;
    lua_pushcfunction (state, &LuaInterpreter::notePlaceOfError);
    lua_insert (state, handler);
    errorPlace.clear();

    const int status = lua_pcall (state, arguments, results, handler);
    lua_remove (state, handler);
    return status;
}

int LuaInterpreter::notePlaceOfError (lua_State* L)
{
    std::size_t length = 0;
    const char* text = lua_type (L, 1) == LUA_TSTRING ? lua_tolstring (L, 1, &length) : nullptr;

    if (text != nullptr && ScriptErrorPlace::isPlaceless (text, length))
    {
        void* ud = nullptr;
        lua_getallocf (L, &ud);
        static_cast<LuaInterpreter*> (ud)->errorPlace.find (L, 1);
    }

    return 1;
}

const ScriptErrorPlace::Place& LuaInterpreter::placeFor (const char* message, std::size_t length) const noexcept
{
    static const ScriptErrorPlace::Place nowhere;
    return ScriptErrorPlace::isPlaceless (message, length) ? errorPlace : nowhere;
}

std::string LuaInterpreter::describeFailure (int index)
{
    auto text = describeError (state, index);
    const auto& place = placeFor (text.data(), text.size());
    return std::string (place.data(), place.size()) + text;
}

ScriptStackLimit::Floor& LuaInterpreter::stackFloorOf (lua_State* L) noexcept
{
    void* ud = nullptr;
    lua_getallocf (L, &ud);
    return static_cast<LuaInterpreter*> (ud)->stackFloor;
}

std::string LuaInterpreter::takeError (int base)
{
    if (lua_gettop (state) <= base)
        return "missing error";

    auto text = describeFailure (-1);
    lua_settop (state, base);
    return text;
}

void LuaInterpreter::keepError (int base) noexcept
{
    const char* text = "missing error";
    std::size_t length = std::strlen (text);
    WrittenValue written;

    if (lua_gettop (state) > base)
        text = bytesOfError (state, -1, written, length);

    const auto& place = placeFor (text, length);
    const std::size_t placeKept = std::min (place.size(), maxErrorBytes);
    const std::size_t kept = std::min (length, maxErrorBytes - placeKept);
    std::memcpy (errorText.data(), place.data(), placeKept);
    std::memcpy (errorText.data() + placeKept, text, kept);
    errorText[placeKept + kept] = 0;
    errorLength = place.size() + length;
    lua_settop (state, base);
}

void LuaInterpreter::copyText (char* target, std::size_t size, const char* text) noexcept
{
    std::snprintf (target, size, "%s", text);
}

void LuaInterpreter::raise (lua_State* L, const char* text)
{
    luaL_error (L, "%s", text);
    std::abort(); // luaL_error does not return
}
