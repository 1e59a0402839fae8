#include "midimachines/lua/FrameTables.h"

#include "midimachines/lua/NoteTables.h"
#include "midimachines/lua/VoiceDescriptionReader.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int lowestBandPitch = 40;
constexpr int highestBandPitch = 87;

/** Pushes the table anchored under `reference`, making a new one when the script replaced it
    (through debug.getregistry) with something else. */
int pushAnchoredTable (lua_State* L, int& reference)
{
    lua_rawgeti (L, LUA_REGISTRYINDEX, reference);

    if (! lua_istable (L, -1))
    {
        lua_pop (L, 1);
        lua_newtable (L);
        lua_pushvalue (L, -1);
        reference = luaL_ref (L, LUA_REGISTRYINDEX);
    }

    return lua_gettop (L);
}

void setPitchTable (lua_State* L, int frameTable, int& reference, const char* key, const float* values)
{
    if (values == nullptr)
        return;

    const int table = pushAnchoredTable (L, reference);

    for (int pitch = lowestBandPitch; pitch <= highestBandPitch; ++pitch)
    {
        lua_pushnumber (L, values[pitch]);
        lua_rawseti (L, table, pitch);
    }

    lua_pushstring (L, key);
    lua_insert (L, -2);
    lua_rawset (L, frameTable);
}
} // namespace

int FrameTables::pushFrameArguments (lua_State* L, ScriptReferences& r, const TarvexFrame* frame,
                                     const TarvexAPI::FrameValues& values, juce::Random& random)
{
    const int noteCount = frame != nullptr ? std::min ((int) frame->notes.size(), ScriptReferences::maxFrameNotes) : 0;

    lua_createtable (L, noteCount, 0);
    const int notes = lua_gettop (L);

    for (int k = 0; k < noteCount; ++k)
    {
        const int table = pushAnchoredTable (L, r.noteTables[(size_t) k]);
        const int harmonics = pushAnchoredTable (L, r.harmonicsTables[(size_t) k]);
        NoteTables::fill (L, table, harmonics, frame->notes[(size_t) k], values.frameDuration, random);
        lua_pop (L, 1);
        lua_rawseti (L, notes, k + 1);
    }

    const int frameTable = pushAnchoredTable (L, r.frameTable);
    NoteTables::setNumber (L, frameTable, "frameDuration", values.frameDuration);
    NoteTables::setNumber (L, frameTable, "amount", values.amount);
    NoteTables::setNumber (L, frameTable, "confidence", values.confidence);
    NoteTables::setNumber (L, frameTable, "onset1", values.onset1);
    NoteTables::setNumber (L, frameTable, "onset2", values.onset2);
    NoteTables::setNumber (L, frameTable, "attack1", values.onset1);
    NoteTables::setNumber (L, frameTable, "attack2", values.onset2);
    NoteTables::setNumber (L, frameTable, "decay1", values.decay1);
    NoteTables::setNumber (L, frameTable, "decay2", values.decay2);
    NoteTables::setNumber (L, frameTable, "envelopeFast", values.envelopeFast);
    NoteTables::setNumber (L, frameTable, "envelopeSlow", values.envelopeSlow);
    NoteTables::setNumber (L, frameTable, "envelopeLow", values.envelopeLow);
    NoteTables::setNumber (L, frameTable, "envelopeHigh", values.envelopeHigh);
    NoteTables::setNumber (L, frameTable, "amplitude", values.amplitude);
    setPitchTable (L, frameTable, r.bandsTable, "bands", values.bands);
    setPitchTable (L, frameTable, r.bands2Table, "bands2", values.bands2);
    setPitchTable (L, frameTable, r.velocitiesTable, "velocities", values.velocities);

    pushAnchoredTable (L, r.frameVoiceTable);
    return 3;
}

int FrameTables::pushVoiceFrameArguments (lua_State* L, ScriptReferences& r, const TrackedNote& note,
                                          float frameDurationMs, juce::Random& random)
{
    const int table = pushAnchoredTable (L, r.voiceNoteTable);
    const int harmonics = pushAnchoredTable (L, r.voiceHarmonicsTable);
    NoteTables::fill (L, table, harmonics, note, frameDurationMs, random);
    lua_pop (L, 1);
    pushAnchoredTable (L, r.voiceTable);
    pushAnchoredTable (L, r.voiceExtraTable);
    return 3;
}

void FrameTables::applyVoiceNote (lua_State* L, const ScriptReferences& references, TrackedNote& note)
{
    if (note.voiceRenderer == nullptr)
        return;

    lua_rawgeti (L, LUA_REGISTRYINDEX, references.voiceNoteTable);
    const int table = lua_gettop (L);

    lua_getfield (L, table, "reassignPitch");
    if (lua_type (L, -1) == LUA_TNUMBER && std::isfinite (lua_tonumber (L, -1)))
        note.voiceRenderer->reassignPitch (lua_tonumber (L, -1));

    lua_getfield (L, table, "samplePosition");
    if (lua_type (L, -1) == LUA_TNUMBER && lua_tonumber (L, -1) > 0 && std::isfinite (lua_tonumber (L, -1)))
    {
        note.voiceRenderer->setSamplePosition (lua_tonumber (L, -1) / 1000.0);
        lua_pushnumber (L, 0); // a position is applied once
        lua_setfield (L, table, "samplePosition");
    }
}

void FrameTables::readVoiceTable (LuaInterpreter& interpreter, int reference, VoiceDescription& voice,
                                  VoiceDescription::Fault& fault)
{
    voice.clear();

    if (interpreter.getState() == nullptr)
        return;

    const bool read = interpreter.tryCall ([&] (lua_State* L) {
        lua_rawgeti (L, LUA_REGISTRYINDEX, reference);
        VoiceDescriptionReader::read (L, -1, voice, fault);
    });

    if (! read)
        voice.clear();
}
