#include "midimachines/lua/ScriptTextChunk.h"

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/ScriptText.h"

#include <cstring>

namespace
{
const char* const precompiledMessage = "precompiled Lua chunks are not loaded: save the script as text";

/** A load error without the position prefix Lua gives a chunk named by its text, so that it
    begins with the line number. */
std::string withoutChunkName (const std::string& message)
{
    static const std::string prefix = "[string \"";
    static const std::string end = "\"]:";

    if (message.compare (0, prefix.size(), prefix) != 0)
        return message;

    const auto position = message.find (end);
    return position == std::string::npos ? message : message.substr (position + end.size());
}
} // namespace

bool ScriptTextChunk::run (LuaInterpreter& interpreter, const std::string& text, std::string& error)
{
    if (ScriptText::isPrecompiled (text))
    {
        error = precompiledMessage;
        return false;
    }

    lua_State* L = interpreter.getState();

    if (L == nullptr)
    {
        error = "the script's interpreter is closed";
        return false;
    }

    // The chunk is the text up to its first zero byte, named by the text itself.
    const int base = lua_gettop (L);
    int status = luaL_loadbufferx (L, text.c_str(), std::strlen (text.c_str()), text.c_str(), "t");

    if (status == LUA_OK)
        status = interpreter.protectedCall (0, LUA_MULTRET);

    if (status != LUA_OK)
        error = lua_gettop (L) > base ? withoutChunkName (interpreter.describeFailure (-1)) : "missing error";

    lua_settop (L, base);
    return status == LUA_OK;
}
