#pragma once

// The Lua values a script's binding keeps between calls, anchored in the interpreter's registry:
// the script's callbacks as they stood right after its main chunk ran (a callback the script
// defines later is never looked up), and the tables the binding hands to the callbacks, made
// once and refilled on every call (keys a script adds to them stay).
//
// Threads: made on the message thread while the script loads; used under the script lock.

#include "midimachines/lua/LuaInterpreter.h"

#include <array>
#include <memory>

struct ScriptReferences
{
    enum Callback
    {
        onStart,
        onEnd,
        onFrame,
        onNote,
        onAfterTouch,
        onBend,
        onControl,
        onFileLoaded,
        onVoiceGenerate, // looked up, never called
        onVoiceFrame,
        numCallbacks
    };

    static constexpr int maxFrameNotes = 11; // notes handed to OnFrame

    /** The global names of the callbacks, in Callback order. */
    static const char* callbackName (Callback callback) noexcept;

    /** Anchors the callbacks and makes the tables. A global whose lookup raises (a script's
        metatable on _G) is looked up again without metamethods. Throws luabridge::LuaException
        when the interpreter fails (memory). */
    static std::unique_ptr<ScriptReferences> create (LuaInterpreter& interpreter);

    /** True when the callback's reference holds a function. Raises nothing. */
    bool holdsFunction (lua_State* L, Callback callback) const noexcept;

    std::array<int, numCallbacks> callbacks {};
    int frameVoiceTable = LUA_REFNIL; // OnFrame's third argument
    int voiceTable = LUA_REFNIL;      // OnVoiceFrame's second argument
    int voiceExtraTable = LUA_REFNIL; // OnVoiceFrame's third argument
    int voiceNoteTable = LUA_REFNIL;  // OnVoiceFrame's note
    int voiceHarmonicsTable = LUA_REFNIL;
    int frameTable = LUA_REFNIL; // OnFrame's second argument
    int bandsTable = LUA_REFNIL;
    int bands2Table = LUA_REFNIL;
    int velocitiesTable = LUA_REFNIL;
    std::array<int, maxFrameNotes> noteTables {};
    std::array<int, maxFrameNotes> harmonicsTables {}; // one per note table
};
