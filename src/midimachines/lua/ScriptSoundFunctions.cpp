/*
 * Lets a script store sample banks and envelopes in the binding's ScriptSound. A call with too few
 * arguments, or with no ScriptSound to write to, returns quietly, while other refusals go to the
 * console. Harmonic and ADSR act only while generateBank() has a bank open: it calls the script's
 * generator once per pitch, the generator calls them back through Lua, and the ScriptSound carries
 * the unfinished bank between these calls. Listeners hear of a bank once it is stored, read or
 * removed.
 */
#include "midimachines/lua/ScriptSoundFunctions.h"

#include "midimachines/lua/LuaAPI.h"
#include "midimachines/lua/NoteTables.h"
#include "midimachines/lua/ScriptFunctions.h"
#include "midimachines/lua/ScriptText.h"
#include "model/ScriptSound.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace
{
using ScriptFunctions::apiOf;

/** The argument's number; 0 when it is absent or not numeric. */
double numberOf (lua_State* L, int index)
{
    int isNumber = 0;
    const double value = index <= lua_gettop (L) ? lua_tonumberx (L, index, &isNumber) : 0.0;
    return isNumber != 0 ? value : 0.0;
}

// Tells a real 0 from the 0 that numberOf() gives for a missing or non-numeric argument. A string
// such as "12" passes, since Lua converts it.
bool isNumeric (lua_State* L, int index)
{
    int isNumber = 0;
    return index <= lua_gettop (L) && (lua_tonumberx (L, index, &isNumber), isNumber != 0);
}

/** A whole number within the range of an int; none for NaN. */
bool wholeOf (double value, int& result)
{
    if (std::isnan (value))
        return false;

    // The clamp must come before the cast, as casting a double outside int's range is undefined:
    // 1e12 gives 2147483647.
    result =
        (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), value);
    return true;
}

/** The calls that build or store sound refuse to run in an audio callback. */
bool mayChangeSound (LuaAPI& api, const char* function)
{
    // A true answer also promises that getSound() is not null, which the callers rely on when they
    // use it without a test.
    if (! api.isOnRenderThread())
        return api.getSound() != nullptr;

    // Put together in place: an audio callback takes nothing from the heap.
    ScriptConsole::Line line;
    line.append (function, std::strlen (function));
    constexpr std::string_view refusal =
        ": sample banks and envelopes are not made in an audio callback: make them in OnStart";
    line.append (refusal.data(), refusal.size());
    api.writeConsole (line);
    return false;
}

/** Envelope points from the arguments: (first, first + 1), (first + 2, first + 3), ... while
    the duration's index is within n; a missing final level is 0. False, with a console line, when
    a value is not a finite number or there are too many points. */
bool pointsOf (lua_State* L, LuaAPI& api, const char* function, int first,
               std::vector<ScriptSound::EnvelopePoint>& points)
{
    const int n = lua_gettop (L);

    // Counted before anything is stored: with first = 2 and n = 7 this is 5 / 2 + 1 = 3 points,
    // from arguments 2-3, 4-5 and 6-7. A last duration without a level counts as a point too.
    if ((n - first) / 2 + 1 > ScriptSound::maxEnvelopePoints)
    {
        api.writeConsole (std::string (function) + ": an envelope has at most "
                          + std::to_string (ScriptSound::maxEnvelopePoints) + " points");
        return false;
    }

    for (int i = first; i <= n; i += 2)
    {
        const auto duration = (float) numberOf (L, i);
        const auto level = i + 1 <= n ? (float) numberOf (L, i + 1) : 0.0f;

        // Tested after the conversion to float, so 1e300, finite as a double, is refused as well.
        if (! std::isfinite (duration) || ! std::isfinite (level))
        {
            api.writeConsole (std::string (function) + ": durations and levels must be finite numbers");
            return false;
        }

        points.push_back ({ duration, level });
    }

    return true;
}

void tellListeners (LuaAPI& api, int id, bool loaded)
{
    for (auto* listener : api.getListeners())
        listener->sampleBankLoaded (id, loaded);
}

//==============================================================================
int setRenderer (lua_State* L)
{
    if (lua_gettop (L) < 2 || ! isNumeric (L, 1) || ! isNumeric (L, 2))
        return 0;

    int kind = 0, variant = 0;
    // Rounds down: 2.9 gives 2 and -0.5 gives -1. NaN in either argument stores neither.
    if (wholeOf (std::floor (numberOf (L, 1)), kind) && wholeOf (std::floor (numberOf (L, 2)), variant))
        apiOf (L).setRenderer (kind, variant);

    return 0;
}

void generateBank (lua_State* L, LuaAPI& api, int id)
{
    auto& sound = *api.getSound();

    // The generator is script code and can call SetSampleBank itself, which would begin a second
    // bank between two pitches of the first.
    if (sound.isBuildingBank())
    {
        api.writeConsole ("SetSampleBank: a generator cannot make another sample bank");
        return;
    }

    if (! sound.mayStoreBank (id))
    {
        api.writeConsole ("SetSampleBank(" + std::to_string (id) + "): a script holds at most "
                          + std::to_string (ScriptSound::maxBanks) + " sample banks");
        return;
    }

    // An error of the generator or of the bank ends the generation: the bank is dropped, then the
    // error goes on to the caller (a Lua error is raised only once nothing here needs undoing).
    bool generated = true;
    // Each path from here on ends in storeBank() or abandonBank(), so that no bank stays open
    // after the call.
    sound.beginBank();

    try
    {
        for (int pitch = ScriptSoundFunctions::lowestGeneratedPitch;
             generated && pitch <= ScriptSoundFunctions::highestGeneratedPitch; ++pitch)
        {
            sound.beginPitch();
            // lua_pcall() takes the function off the stack, so the generator at index 2 is copied
            // for each of the 48 pitches. A failed call leaves its error value on top.
            lua_pushvalue (L, 2);
            lua_pushnumber (L, NoteTables::frequencyOfPitch (pitch));
            generated = lua_pcall (L, 1, 0, 0) == LUA_OK;

            if (generated)
                sound.finishPitch (pitch);
        }

        if (generated)
            sound.storeBank (id);
    }
    catch (...)
    {
        sound.abandonBank();
        throw;
    }

    if (! generated)
    {
        sound.abandonBank();
        // Raises the generator's own error value, still on top of the stack, and does not return,
        // so the listeners hear nothing of the dropped bank.
        lua_error (L);
    }

    tellListeners (api, id, true);
}

void loadBank (lua_State* L, LuaAPI& api, int id)
{
    std::size_t length = 0;
    // A number is turned into text here: SetSampleBank (1, 5) looks for 5.tabfx.
    const char* bytes = lua_tolstring (L, 2, &length);
    const auto name = juce::String::fromUTF8 (bytes, (int) length);

    const auto folder = api.getScriptsFolder().getSiblingFile (ScriptSoundFunctions::sampleBanksFolder);
    const auto file = folder.getChildFile (name).withFileExtension ("tabfx");
    const auto report = [&] (const juce::String& why) {
        api.writeConsole (("SetSampleBank(" + juce::String (id) + ", \"" + name + "\"): " + why).toStdString());
    };

    // getChildFile() follows ".." and takes absolute paths, so the resulting file is tested and
    // not the name's spelling.
    if (api.getScriptsFolder() == juce::File() || name.isEmpty() || ! file.isAChildOf (folder))
        return report ("the file must lie in the SampleBanks folder");

    if (! api.getSound()->mayStoreBank (id))
        return report ("a script holds at most " + juce::String (ScriptSound::maxBanks) + " sample banks");

    if (! file.existsAsFile())
        return report (file.getFullPathName() + (file.isDirectory() ? " is a folder" : " does not exist"));

    juce::String error;
    if (! api.getSound()->loadBank (id, file, error))
        return report (error);

    tellListeners (api, id, api.getSound()->hasBank (id)); // a track may come without a bank
}

int setSampleBank (lua_State* L)
{
    auto& api = apiOf (L);

    // mayChangeSound() comes last because it can write to the console: a call with unfit arguments
    // stays silent even in an audio callback.
    if (lua_gettop (L) < 2 || ! isNumeric (L, 1) || ! mayChangeSound (api, "SetSampleBank"))
        return 0;

    int id = 0;
    // Cuts towards zero, so 2.9 gives 2; SetEnvelope rounds to the nearest and makes 3 of it.
    if (! wholeOf (std::trunc (numberOf (L, 1)), id))
        return 0;

    switch (lua_type (L, 2))
    {
        // The nil must be passed explicitly, as a call with the id alone has already returned
        // above. Listeners are told even when the id held no bank.
        case LUA_TNIL:
            api.getSound()->removeBank (id);
            tellListeners (api, id, false);
            break;

        case LUA_TFUNCTION:
            generateBank (L, api, id);
            break;

        case LUA_TSTRING:
        case LUA_TNUMBER:
            loadBank (L, api, id);
            break;

        default:
            break;
    }

    return 0;
}

int setEnvelope (lua_State* L)
{
    auto& api = apiOf (L);

    // Seven arguments are the id and three pairs of duration and level.
    if (lua_gettop (L) < 7 || ! mayChangeSound (api, "SetEnvelope"))
        return 0;

    int id = 0;
    std::vector<ScriptSound::EnvelopePoint> points;

    if (! wholeOf (std::floor (numberOf (L, 1) + 0.5), id) || ! pointsOf (L, api, "SetEnvelope", 2, points))
        return 0;

    if (! api.getSound()->mayStoreEnvelope (id))
    {
        api.writeConsole ("SetEnvelope(" + std::to_string (id) + "): a script holds at most "
                          + std::to_string (ScriptSound::maxEnvelopes) + " envelopes");
        return 0;
    }

    api.getSound()->setEnvelope (id, points);
    return 0;
}

int harmonic (lua_State* L)
{
    auto* sound = apiOf (L).getSound();

    if (lua_gettop (L) < 3 || sound == nullptr || ! sound->isBuildingBank())
        return 0;

    // The error unwinds through the generator to the lua_pcall() in generateBank(), which drops
    // the bank, unless the script catches it first.
    if (! sound->addHarmonic (numberOf (L, 1), numberOf (L, 2), numberOf (L, 3)))
        return luaL_error (L, "Harmonic: the generator made more bands than a sound can hold");

    return 0;
}

int adsr (lua_State* L)
{
    auto& api = apiOf (L);
    auto* sound = api.getSound();
    std::vector<ScriptSound::EnvelopePoint> points;

    // With no id in front, seven arguments make four points: three pairs and a last duration that
    // falls to level 0.
    if (lua_gettop (L) < 7 || sound == nullptr || ! sound->isBuildingBank() || ! pointsOf (L, api, "ADSR", 1, points))
        return 0;

    sound->setBankEnvelope (points);
    return 0;
}
} // namespace

void ScriptSoundFunctions::registerAll (lua_State* L, LuaAPI& api)
{
    using ScriptFunctions::addFunction;
    addFunction (L, api, "SetRenderer", LuaInterpreter::guarded<setRenderer>);
    addFunction (L, api, "SetSampleBank", LuaInterpreter::guarded<setSampleBank>);
    addFunction (L, api, "SetEnvelope", LuaInterpreter::guarded<setEnvelope>);
    addFunction (L, api, "Harmonic", LuaInterpreter::guarded<harmonic>);
    addFunction (L, api, "ADSR", LuaInterpreter::guarded<adsr>);
}
