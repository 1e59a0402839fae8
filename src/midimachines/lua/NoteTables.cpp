/*
 * Turns one tracked note into the numbers a script reads. fill() takes the newest pitch and level
 * from the note's histories, converts them and raw-sets the results into two tables the caller has
 * already put on the Lua stack; each set pops what was pushed for it, so the stack ends as it
 * began.
 */
#include "midimachines/lua/NoteTables.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>

namespace
{
constexpr double frequencyOfPitchMinus3 = 6.875; // Hz
constexpr double ln2 = 0.69314718055995;
constexpr double harmonicScale = 8192.0;
constexpr double jitterDepth = 0.1;
constexpr double lowestLevelDb = -100.0;
} // namespace

// The table index must not be relative to the top: key and value are pushed before lua_rawset
// reads it, so a negative one would point elsewhere.
void NoteTables::setNumber (lua_State* L, int table, const char* key, double value)
{
    lua_pushstring (L, key);
    lua_pushnumber (L, value);
    lua_rawset (L, table);
}

double NoteTables::frequencyOfPitch (double pitch) noexcept
{
    // Pitch 69 gives 72 / 12 = 6 octaves, so 6.875 * 64 = 440 Hz.
    return frequencyOfPitchMinus3 * std::exp ((pitch + 3.0) / 12.0 * ln2);
}

double NoteTables::harmonicLevel (float amplitude, float jitter) noexcept
{
    const double a = amplitude;
    const double x = a * a * (1.0 + jitterDepth * jitter) / harmonicScale;

    // The negated test sends NaN, as well as a zero amplitude, to the floor before log10 sees it.
    if (! (x > 0.0))
        return lowestLevelDb;

    return std::max (10.0 * std::log10 (x), lowestLevelDb);
}

void NoteTables::fill (lua_State* L, int table, int harmonics, const TrackedNote& note, float frameDurationMs,
                       juce::Random& random)
{
    const double pitch = note.pitchHistory.latest();
    const double age = note.frames;
    const double duration = age * (double) frameDurationMs;

    setNumber (L, table, "channel", note.channel);
    setNumber (L, table, "pitch", note.pitch);
    setNumber (L, table, "f0", frequencyOfPitch (pitch));
    setNumber (L, table, "bend", pitch - note.pitch);
    setNumber (L, table, "velocity", levelToVelocity (note.levelHistory.latest()));
    setNumber (L, table, "frames", age);
    setNumber (L, table, "duration", duration);
    setNumber (L, table, "time", duration);
    setNumber (L, table, "loudness", note.loudness);
    setNumber (L, table, "brightness", note.brightness);

    for (int h = 0; h < TrackedNote::numHarmonics; ++h)
    {
        lua_pushnumber (L, harmonicLevel (note.harmonics[(size_t) h].amplitude, random.nextFloat()));
        lua_rawseti (L, harmonics, h + 1);
    }

    lua_pushliteral (L, "harmonics");
    // Pushes a reference, not a copy.
    lua_pushvalue (L, harmonics);
    lua_rawset (L, table);
}
