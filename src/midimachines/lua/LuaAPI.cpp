#include "midimachines/lua/LuaAPI.h"

#include "midimachines/lua/NoteTables.h"
#include "midimachines/lua/ScriptFunctions.h"
#include "midimachines/lua/ScriptSoundFunctions.h"
#include "midimachines/lua/ScriptText.h"
#include "midimachines/lua/VoiceDescriptionReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{
constexpr int lowestBandPitch = 40;
constexpr int highestBandPitch = 87;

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

const char* const chunkPlacePrefix = "[string \"";
const char* const chunkPlaceEnd = "\"]:";

/** Where in the script an error was raised: the text of its place ("[string \"...\"]:12:") when it
    has one, else the whole message. */
std::pair<const char*, std::size_t> placeOf (const char* message, std::size_t length) noexcept
{
    const std::size_t prefixLength = std::strlen (chunkPlacePrefix);

    if (length < prefixLength || std::strncmp (message, chunkPlacePrefix, prefixLength) != 0)
        return { message, length };

    const char* end = std::strstr (message, chunkPlaceEnd);

    if (end == nullptr)
        return { message, length };

    const char* digits = end + std::strlen (chunkPlaceEnd);
    const char* after = digits;

    while (*after >= '0' && *after <= '9')
        ++after;

    return { message, (std::size_t) (after - message) };
}

std::uint64_t kindOf (int callback, const char* bytes, std::size_t length) noexcept
{
    std::uint64_t hash = 14695981039346656037ull;

    const auto mix = [&hash] (unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };

    mix ((unsigned char) callback);

    for (std::size_t i = 0; i < length; ++i)
        mix ((unsigned char) bytes[i]);

    return hash;
}

/** Copies a line into `cut`, shortened to the console's line size with a mark at its end when it
    is longer; answers the length. */
std::size_t cutConsoleLine (const char* bytes, std::size_t length, std::array<char, LuaAPI::consoleLineBytes>& cut)
{
    if (length <= cut.size())
    {
        std::memcpy (cut.data(), bytes, length);
        return length;
    }

    char mark[64];
    const int markLength = std::snprintf (mark, sizeof (mark), " [... %zu more bytes]", length);
    const std::size_t kept = cut.size() - (std::size_t) markLength;
    std::snprintf (mark, sizeof (mark), " [... %zu more bytes]", length - kept);
    std::memcpy (cut.data(), bytes, kept);
    std::memcpy (cut.data() + kept, mark, std::strlen (mark));
    return kept + std::strlen (mark);
}

juce::String displayStringOf (lua_State* L, int index)
{
    std::size_t length = 0;
    const char* bytes = lua_tolstring (L, index, &length);
    return ScriptText::toDisplayString (bytes, length);
}
} // namespace

//==============================================================================
class LuaAPI::SiteScope
{
public:
    SiteScope (LuaAPI& api, CallSite callSite)
        : owner (api),
          previous (api.site)
    {
        owner.site = callSite;

        if (callSite == CallSite::messageThread)
            budget.emplace (owner.interpreter);
    }

    ~SiteScope() { owner.site = previous; }

    SiteScope (const SiteScope&) = delete;
    SiteScope& operator= (const SiteScope&) = delete;

private:
    LuaAPI& owner;
    CallSite previous;
    std::optional<LuaInterpreter::MessageThreadCall> budget;
};

//==============================================================================
LuaAPI::LuaAPI (const juce::File& folder, TarvexFrame* ownerFrame, const LuaInterpreter::Limits& limits)
    : interpreter (limits),
      scriptsFolder (folder),
      frame (ownerFrame)
{
    movingLine.reserve (consoleLineBytes);
    consoleReading.reserve (consoleLineBytes);

    if (! interpreter.isOpen())
        return;

    try
    {
        SiteScope scope (*this, CallSite::messageThread);
        interpreter.call ([this] (lua_State* L) {
            ScriptFunctions::registerAll (L, *this);
            ScriptSoundFunctions::registerAll (L, *this);
        });
    }
    catch (const luabridge::LuaException&)
    {
        interpreter.close();
    }
}

LuaAPI::~LuaAPI()
{
    const juce::ScopedLock sl (scriptLock);
    references.reset();
    interpreter.close();
}

bool LuaAPI::runScript (const std::string& text, juce::String& error)
{
    const juce::ScopedLock sl (scriptLock);

    if (! isOpen())
    {
        error = "there is not enough memory for the script's interpreter";
        return false;
    }

    SiteScope scope (*this, CallSite::messageThread);
    std::string failure;

    if (! loadChunk (text, failure))
    {
        error = ScriptText::toDisplayString (failure);
        return false;
    }

    try
    {
        references = ScriptReferences::create (interpreter);
    }
    catch (const luabridge::LuaException& e)
    {
        error = ScriptText::toDisplayString (e.what(), std::strlen (e.what()));
        return false;
    }

    std::uint32_t defined = 0;

    for (int i = 0; i < ScriptReferences::numCallbacks; ++i)
        if (references->holdsFunction (getState(), (ScriptReferences::Callback) i))
            defined |= 1u << (unsigned) i;

    definedCallbacks.store (defined);
    return true;
}

bool LuaAPI::loadChunk (const std::string& text, std::string& error)
{
    if (ScriptText::isPrecompiled (text))
    {
        error = precompiledMessage;
        return false;
    }

    lua_State* L = getState();

    if (L == nullptr)
    {
        error = "the script's interpreter is closed";
        return false;
    }

    // The chunk is the text up to its first zero byte, named by the text itself.
    const int base = lua_gettop (L);
    int status = luaL_loadbufferx (L, text.c_str(), std::strlen (text.c_str()), text.c_str(), "t");

    if (status == LUA_OK)
        status = lua_pcall (L, 0, LUA_MULTRET, 0);

    if (status != LUA_OK)
        error = lua_gettop (L) > base ? withoutChunkName (LuaInterpreter::describeError (L, -1)) : "missing error";

    lua_settop (L, base);
    return status == LUA_OK;
}

//==============================================================================
/** A render-thread call: runs body() under the script lock when it is free; otherwise counts the
    skip, and the event waits when the script has a callback for it. */
template <typename Body>
LuaAPI::Delivery LuaAPI::onRenderThread (ScriptReferences::Callback callback, Body&& body)
{
    const juce::ScopedTryLock sl (scriptLock);

    if (! sl.isLocked())
    {
        noteSkippedBlock();
        return definesCallback (callback) ? Delivery::skipped : Delivery::noCallback;
    }

    SiteScope scope (*this, CallSite::renderThread);
    return body();
}

template <typename PushArguments, typename After>
LuaAPI::Delivery LuaAPI::runCallback (ScriptReferences::Callback callback, CallSite callSite,
                                      PushArguments&& pushArguments, After&& after)
{
    lua_State* L = getState();

    if (references == nullptr || L == nullptr || ! references->holdsFunction (L, callback))
        return Delivery::noCallback;

    // A block whose budget is spent skips the rest of its callbacks.
    if (callSite == CallSite::renderThread && interpreter.isBudgetSpent())
        return Delivery::skipped;

    SiteScope scope (*this, callSite);

    try
    {
        interpreter.call ([&] (lua_State* state) {
            lua_rawgeti (state, LUA_REGISTRYINDEX, references->callbacks[(size_t) callback]);
            const int count = pushArguments (state);
            lua_call (state, count, 0);
            after (state);
        });
    }
    catch (const luabridge::LuaException& e)
    {
        reportError (callback, callSite, e.what());
    }

    return Delivery::ran;
}

namespace
{
bool handles (LuaAPI::Delivery delivery) noexcept
{
    return delivery != LuaAPI::Delivery::noCallback;
}
} // namespace

bool LuaAPI::callStart (juce::String& description, juce::String& link, double)
{
    const juce::ScopedLock sl (scriptLock);
    std::optional<juce::String> newDescription, newLink;

    const bool handled = handles (runCallback (
        ScriptReferences::onStart, CallSite::messageThread,
        [] (lua_State* L) {
            lua_newtable (L);
            lua_pushvalue (L, -1);
            lua_insert (L, 1); // keeps the info table below the callback
            return 1;
        },
        [&] (lua_State* L) {
            lua_getfield (L, 1, "description");
            if (lua_type (L, -1) == LUA_TSTRING)
                newDescription = displayStringOf (L, -1);
            lua_getfield (L, 1, "link");
            if (lua_type (L, -1) == LUA_TSTRING)
                newLink = displayStringOf (L, -1);
        }));

    if (newDescription)
        description = *newDescription;
    if (newLink)
        link = *newLink;

    return handled;
}

bool LuaAPI::callEnd (double)
{
    const juce::ScopedLock sl (scriptLock);
    return handles (runCallback (ScriptReferences::onEnd, CallSite::messageThread, [] (lua_State*) { return 0; }));
}

bool LuaAPI::callFrame (const FrameValues& values, double, VoiceDescription* voice)
{
    return handles (onRenderThread (ScriptReferences::onFrame,
                                    [&] { return runFrame (values, voice) ? Delivery::ran : Delivery::noCallback; }));
}

bool LuaAPI::runFrame (const FrameValues& values, VoiceDescription* voice)
{
    const bool handled = handles (runCallback (ScriptReferences::onFrame, CallSite::renderThread, [&] (lua_State* L) {
        auto& r = *references;
        const int noteCount =
            frame != nullptr ? std::min ((int) frame->notes.size(), ScriptReferences::maxFrameNotes) : 0;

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
    }));

    // The voice table is read whether or not the callback succeeded.
    if (handled && voice != nullptr)
        readVoice (getState(), references->frameVoiceTable, *voice);

    return handled;
}

bool LuaAPI::callNote (int channel, int pitch, int velocity, double)
{
    return handles (deliverNote (channel, pitch, velocity));
}

LuaAPI::Delivery LuaAPI::deliverNote (int channel, int pitch, int velocity)
{
    return onRenderThread (ScriptReferences::onNote, [&] { return runNote (channel, pitch, velocity); });
}

LuaAPI::Delivery LuaAPI::runNote (int channel, int pitch, int velocity)
{
    return runCallback (ScriptReferences::onNote, CallSite::renderThread, [&] (lua_State* L) {
        lua_pushnumber (L, channel);
        lua_pushnumber (L, pitch);
        lua_pushnumber (L, velocity);
        return 3;
    });
}

bool LuaAPI::callAfterTouch (int channel, int pitch, int value, double)
{
    return handles (onRenderThread (ScriptReferences::onAfterTouch, [&] {
        return runCallback (ScriptReferences::onAfterTouch, CallSite::renderThread, [&] (lua_State* L) {
            lua_pushnumber (L, channel);
            lua_pushnumber (L, pitch);
            lua_pushnumber (L, value);
            return 3;
        });
    }));
}

bool LuaAPI::callBend (int channel, int pitch, double, double bend)
{
    return handles (onRenderThread (ScriptReferences::onBend, [&] {
        return runCallback (ScriptReferences::onBend, CallSite::renderThread, [&] (lua_State* L) {
            lua_pushnumber (L, channel);
            lua_pushnumber (L, pitch);
            lua_pushnumber (L, bend);
            return 3;
        });
    }));
}

bool LuaAPI::callControl (int channel, int controller, int value, double)
{
    return handles (deliverControl (channel, controller, value));
}

LuaAPI::Delivery LuaAPI::deliverControl (int channel, int controller, int value)
{
    return onRenderThread (ScriptReferences::onControl, [&] { return runControl (channel, controller, value); });
}

LuaAPI::Delivery LuaAPI::runControl (int channel, int controller, int value)
{
    return runCallback (ScriptReferences::onControl, CallSite::renderThread, [&] (lua_State* L) {
        lua_pushnumber (L, channel);
        lua_pushnumber (L, controller);
        lua_pushnumber (L, value);
        return 3;
    });
}

bool LuaAPI::callFileLoaded (const juce::String& name, const juce::StringArray& lines)
{
    const juce::ScopedLock sl (scriptLock);

    return handles (runCallback (ScriptReferences::onFileLoaded, CallSite::messageThread, [&] (lua_State* L) {
        lua_pushstring (L, name.toRawUTF8());
        lua_createtable (L, 0, lines.size());

        for (int i = 0; i < lines.size(); ++i)
        {
            lua_pushstring (L, lines[i].toRawUTF8());
            lua_rawseti (L, -2, i);
        }

        return 2;
    }));
}

bool LuaAPI::callVoiceFrame (TrackedNote& note, float frameDurationMs, VoiceDescription& voice)
{
    return handles (onRenderThread (ScriptReferences::onVoiceFrame, [&] {
        return runVoiceFrame (note, frameDurationMs, voice) ? Delivery::ran : Delivery::noCallback;
    }));
}

bool LuaAPI::runVoiceFrame (TrackedNote& note, float frameDurationMs, VoiceDescription& voice)
{
    const bool handled = handles (runCallback (
        ScriptReferences::onVoiceFrame, CallSite::renderThread,
        [&] (lua_State* L) {
            auto& r = *references;
            const int table = pushAnchoredTable (L, r.voiceNoteTable);
            const int harmonics = pushAnchoredTable (L, r.voiceHarmonicsTable);
            NoteTables::fill (L, table, harmonics, note, frameDurationMs, random);
            lua_pop (L, 1);
            pushAnchoredTable (L, r.voiceTable);
            pushAnchoredTable (L, r.voiceExtraTable);
            return 3;
        },
        [&] (lua_State* L) {
            if (note.voiceRenderer == nullptr)
                return;

            lua_rawgeti (L, LUA_REGISTRYINDEX, references->voiceNoteTable);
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
        }));

    if (handled)
        readVoice (getState(), references->voiceTable, voice);

    return handled;
}

void LuaAPI::readVoice (lua_State* L, int reference, VoiceDescription& voice)
{
    voice.clear();

    if (L == nullptr)
        return;

    try
    {
        interpreter.call ([&] (lua_State* state) {
            lua_rawgeti (state, LUA_REGISTRYINDEX, reference);
            VoiceDescriptionReader::read (state, -1, voice, voiceFault);
        });
    }
    catch (const luabridge::LuaException&)
    {
        voice.clear();
    }

    if (voiceFault[0] != 0 && std::strcmp (voiceFault.data(), previousVoiceFault.data()) != 0)
        writeConsole (voiceFault.data(), std::strlen (voiceFault.data()));

    previousVoiceFault = voiceFault;
}

void LuaAPI::setSound (std::unique_ptr<ScriptSound> target)
{
    const juce::ScopedLock sl (scriptLock);
    sound = std::move (target);
}

//==============================================================================
bool LuaAPI::tryBeginRenderBlock() noexcept
{
    if (! scriptLock.tryEnter())
    {
        noteSkippedBlock();
        return false;
    }

    interpreter.beginBlock();
    return true;
}

void LuaAPI::endRenderBlock() noexcept
{
    scriptLock.exit();
}

void LuaAPI::beginBlock()
{
    if (tryBeginRenderBlock())
        endRenderBlock();
}

void LuaAPI::noteSkippedBlock() noexcept
{
    skippedBlocks.fetch_add (1);

    if (! skipSaid.exchange (true))
        writeRenderLine (skippedBlockNotice, std::strlen (skippedBlockNotice));
}

void LuaAPI::reportError (ScriptReferences::Callback callback, CallSite callSite, const char* message) noexcept
{
    const std::size_t length = std::strlen (message);

    if (callSite == CallSite::renderThread)
    {
        const auto [place, placeLength] = placeOf (message, length);
        const auto kind = kindOf ((int) callback, place, placeLength);
        const auto said = saidErrors.begin() + numSaidErrors;

        if (std::find (saidErrors.begin(), said, kind) != said || numSaidErrors == maxSaidErrors)
        {
            repeatedErrors.fetch_add (1);
            return;
        }

        saidErrors[(size_t) numSaidErrors++] = kind;
        std::array<char, consoleLineBytes> cut;
        errorReports.push (cut.data(), cutConsoleLine (message, length, cut));
    }

    writeConsole (message, length);
}

bool LuaAPI::popErrorReport (std::string& message)
{
    return errorReports.pop (message);
}

std::optional<std::pair<int, std::string>> LuaAPI::splitErrorPlace (const std::string& message)
{
    const auto [place, placeLength] = placeOf (message.data(), message.size());
    const auto end = message.find (chunkPlaceEnd);

    if (placeLength == message.size() || end == std::string::npos)
        return std::nullopt;

    const auto digits = end + std::strlen (chunkPlaceEnd);

    if (digits >= placeLength)
        return std::nullopt;

    const int line = std::atoi (message.c_str() + digits);
    auto rest = message.substr (placeLength);

    if (! rest.empty() && rest[0] == ':')
        rest.erase (0, 1);
    if (! rest.empty() && rest[0] == ' ')
        rest.erase (0, 1);

    return std::make_pair (line, rest);
}

bool LuaAPI::popConsoleLine (juce::String& line)
{
    {
        const juce::ScopedLock cl (consoleLock);
        moveRenderLines();

        if (! console.pop (consoleReading))
            return false;

        line = ScriptText::toDisplayString (consoleReading);
    }

    return true;
}

void LuaAPI::report (const juce::String& line)
{
    const auto bytes = line.toStdString();
    std::array<char, consoleLineBytes> cut;
    const auto length = cutConsoleLine (bytes.data(), bytes.size(), cut);
    const juce::ScopedLock cl (consoleLock);
    moveRenderLines();
    console.pushDroppingOldest (cut.data(), length);
}

void LuaAPI::addListener (Listener* listener)
{
    const juce::ScopedLock sl (scriptLock);

    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void LuaAPI::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (scriptLock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

//==============================================================================
template <typename Access>
bool LuaAPI::accessGlobal (const std::string& name, Access&& access)
{
    const juce::ScopedLock sl (scriptLock);

    if (getState() == nullptr)
        return false;

    try
    {
        SiteScope scope (*this, CallSite::messageThread);
        interpreter.call ([&] (lua_State* L) {
            lua_pushglobaltable (L);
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

std::optional<double> LuaAPI::getNumberGlobal (const std::string& name)
{
    std::optional<double> result;

    accessGlobal (name, [&] (lua_State* L) {
        lua_rawget (L, -2);
        if (lua_type (L, -1) == LUA_TNUMBER)
            result = (double) lua_tonumber (L, -1);
    });

    return result;
}

std::optional<std::string> LuaAPI::getStringGlobal (const std::string& name)
{
    std::optional<std::string> result;

    accessGlobal (name, [&] (lua_State* L) {
        lua_rawget (L, -2);
        if (lua_type (L, -1) == LUA_TSTRING)
        {
            std::size_t length = 0;
            const char* bytes = lua_tolstring (L, -1, &length);
            result = std::string (bytes, length);
        }
    });

    return result;
}

bool LuaAPI::setNumberGlobal (const std::string& name, double value)
{
    return accessGlobal (name, [&] (lua_State* L) {
        lua_pushnumber (L, value);
        lua_rawset (L, -3);
    });
}

bool LuaAPI::setStringGlobal (const std::string& name, const std::string& value)
{
    return accessGlobal (name, [&] (lua_State* L) {
        lua_pushlstring (L, value.data(), value.size());
        lua_rawset (L, -3);
    });
}

void LuaAPI::writeConsole (const char* bytes, std::size_t length)
{
    std::array<char, consoleLineBytes> cut;
    length = cutConsoleLine (bytes, length, cut);

    if (site == CallSite::renderThread)
    {
        writeRenderLine (cut.data(), length);
        return;
    }

    const juce::ScopedLock cl (consoleLock);
    moveRenderLines();
    console.pushDroppingOldest (cut.data(), length);
}

void LuaAPI::writeRenderLine (const char* bytes, std::size_t length) noexcept
{
    if (renderLines.push (bytes, length))
        return;

    // Full: make room by moving the lines over, unless the reader is at the console just now.
    if (consoleLock.tryEnter())
    {
        moveRenderLines();
        consoleLock.exit();

        if (renderLines.push (bytes, length))
            return;
    }

    droppedConsoleLines.fetch_add (1);
}

void LuaAPI::moveRenderLines()
{
    while (renderLines.pop (movingLine))
        console.pushDroppingOldest (movingLine.data(), movingLine.size());
}

double LuaAPI::peekNumberGlobal (const std::string& name) noexcept
{
    if (getState() == nullptr)
        return 0.0;

    double value = 0.0;

    try
    {
        interpreter.call ([&] (lua_State* L) {
            lua_pushglobaltable (L);
            lua_pushlstring (L, name.data(), name.size());
            lua_rawget (L, -2);
            if (lua_type (L, -1) == LUA_TNUMBER)
                value = (double) lua_tonumber (L, -1);
        });
    }
    catch (const luabridge::LuaException&)
    {
        return 0.0;
    }

    return value;
}

void LuaAPI::submitEdit (const NoteEdit& edit)
{
    if (site == CallSite::renderThread)
    {
        if (frame != nullptr)
            applyNoteEdit (*frame, edit);
    }
    else if (! pendingEdits.push (edit))
    {
        ++droppedEdits;
    }
}
