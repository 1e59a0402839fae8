/*
 * Reads and writes a script's global numbers and strings by name. The getters and setters hand
 * access() a small function that finishes the raw get or set, while peekNumber() makes its own
 * protected call without lock or message-thread budget, because its caller already holds the lock.
 */
#include "midimachines/lua/ScriptGlobals.h"

ScriptGlobals::ScriptGlobals (juce::CriticalSection& scriptLock, LuaInterpreter& owner) noexcept
    : lock (scriptLock),
      interpreter (owner)
{
}

template <typename Access>
bool ScriptGlobals::access (const std::string& name, Access&& access)
{
    // Taken before the state is tested, and held until the access is over.
    const juce::ScopedLock sl (lock);

    if (interpreter.getState() == nullptr)
        return false;

    try
    {
        const LuaInterpreter::MessageThreadCall budget (interpreter);
        interpreter.call ([&] (lua_State* L) {
            lua_pushglobaltable (L);
            // Making the string may allocate and so fail, which is why it happens inside the
            // protected call.
            lua_pushlstring (L, name.data(), name.size());
            access (L);
        });
        return true;
    }
    catch (const luabridge::LuaException&)
    {
        return false;
    }
}

std::optional<double> ScriptGlobals::getNumber (const std::string& name)
{
    std::optional<double> result;

    // Stays empty both for a global of another type and for a failed access.
    access (name, [&] (lua_State* L) {
        lua_rawget (L, -2);
        if (lua_type (L, -1) == LUA_TNUMBER)
            result = (double) lua_tonumber (L, -1);
    });

    return result;
}

std::optional<std::string> ScriptGlobals::getString (const std::string& name)
{
    std::optional<std::string> result;

    access (name, [&] (lua_State* L) {
        lua_rawget (L, -2);
        // The type is tested first because lua_tolstring would also convert a number.
        if (lua_type (L, -1) == LUA_TSTRING)
        {
            std::size_t length = 0;
            const char* bytes = lua_tolstring (L, -1, &length);
            result = std::string (bytes, length);
        }
    });

    return result;
}

bool ScriptGlobals::setNumber (const std::string& name, double value)
{
    return access (name, [&] (lua_State* L) {
        // The value now lies above the name, which puts the table at -3.
        lua_pushnumber (L, value);
        lua_rawset (L, -3);
    });
}

bool ScriptGlobals::setString (const std::string& name, const std::string& value)
{
    return access (name, [&] (lua_State* L) {
        lua_pushlstring (L, value.data(), value.size());
        lua_rawset (L, -3);
    });
}

double ScriptGlobals::peekNumber (const std::string& name)
{
    if (interpreter.getState() == nullptr)
        return 0.0;

    double value = 0.0;

    // A failure comes back as false here, not as an exception, and reads as 0.
    const bool read = interpreter.tryCall ([&] (lua_State* L) {
        lua_pushglobaltable (L);
        lua_pushlstring (L, name.data(), name.size());
        lua_rawget (L, -2);
        if (lua_type (L, -1) == LUA_TNUMBER)
            value = (double) lua_tonumber (L, -1);
    });

    return read ? value : 0.0;
}
