/*
 * Turns the script's callbacks and a set of new tables into integer registry references, so that
 * later calls fetch them by index and not by name. create() resolves the callbacks first, each in
 * an interpreter call of its own, then makes the tables together in one more; holdsFunction()
 * reads a callback's reference back and checks its type.
 */
#include "midimachines/lua/ScriptReferences.h"

namespace
{
int anchorNewTable (lua_State* L)
{
    lua_newtable (L);
    return luaL_ref (L, LUA_REGISTRYINDEX);
}
} // namespace

const char* ScriptReferences::callbackName (Callback callback) noexcept
{
    static const char* const names[numCallbacks] = { "OnStart",         "OnEnd",       "OnFrame",   "OnNote",
                                                     "OnAfterTouch",    "OnBend",      "OnControl", "OnFileLoaded",
                                                     "OnVoiceGenerate", "OnVoiceFrame" };
    return names[callback];
}

std::unique_ptr<ScriptReferences> ScriptReferences::create (LuaInterpreter& interpreter)
{
    auto references = std::make_unique<ScriptReferences>();

    for (int i = 0; i < numCallbacks; ++i)
    {
        const char* name = callbackName ((Callback) i);
        int& reference = references->callbacks[(size_t) i];

        try
        {
            // One call per name, so a lookup that raises affects that callback alone. A nil global
            // is no error: luaL_ref() gives LUA_REFNIL for it.
            interpreter.call ([&] (lua_State* L) {
                lua_getglobal (L, name);
                reference = luaL_ref (L, LUA_REGISTRYINDEX);
            });
        }
        catch (const luabridge::LuaException&)
        {
            interpreter.call ([&] (lua_State* L) {
                lua_pushglobaltable (L);
                lua_pushstring (L, name);
                // Finds the value only when the global table itself holds it, as the raw read runs
                // no __index.
                lua_rawget (L, -2);
                reference = luaL_ref (L, LUA_REGISTRYINDEX);
            });
        }
    }

    interpreter.call ([&] (lua_State* L) {
        auto& r = *references;
        r.frameVoiceTable = anchorNewTable (L);
        r.voiceTable = anchorNewTable (L);
        r.voiceExtraTable = anchorNewTable (L);
        r.voiceNoteTable = anchorNewTable (L);
        r.voiceHarmonicsTable = anchorNewTable (L);
        r.frameTable = anchorNewTable (L);
        r.bandsTable = anchorNewTable (L);
        r.bands2Table = anchorNewTable (L);
        r.velocitiesTable = anchorNewTable (L);

        for (int k = 0; k < maxFrameNotes; ++k)
        {
            r.noteTables[(size_t) k] = anchorNewTable (L);
            r.harmonicsTables[(size_t) k] = anchorNewTable (L);
        }
    });

    return references;
}

bool ScriptReferences::holdsFunction (lua_State* L, Callback callback) const noexcept
{
    // For LUA_REFNIL this pushes nil, so a callback the script never defined answers false.
    lua_rawgeti (L, LUA_REGISTRYINDEX, callbacks[(size_t) callback]);
    const bool isFunction = lua_type (L, -1) == LUA_TFUNCTION;
    lua_pop (L, 1);
    return isFunction;
}
