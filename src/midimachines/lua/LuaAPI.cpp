#include "midimachines/lua/LuaAPI.h"

#include "midimachines/lua/FrameTables.h"
#include "midimachines/lua/ScriptFileAccess.h"
#include "midimachines/lua/ScriptFunctions.h"
#include "midimachines/lua/ScriptSoundFunctions.h"
#include "midimachines/lua/ScriptText.h"
#include "midimachines/lua/ScriptTextChunk.h"
#include "midimachines/lua/VoiceDescriptionReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{
constexpr auto oneLine = ScriptText::LineBreaks::escaped;

/** OnStart's header text (key: "description" or "link"), within its bound (ScriptWidgetLimits). */
juce::String headerOf (lua_State* L, int index, const char* key, ScriptWidgetLimits& limits, std::string& said)
{
    std::size_t length = 0;
    const char* bytes = lua_tolstring (L, index, &length);
    std::optional<std::string> cut;
    length = limits.cutHeader (key, bytes, length, cut);

    if (cut)
        said = std::move (*cut);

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
        {
            budget.emplace (owner.interpreter);
        }
        else if (callSite == CallSite::renderThread)
        {
            charged.emplace (owner.interpreter, owner.isRenderingOffline());
            stack.emplace (owner.interpreter.getStackFloor());
        }
    }

    // What a message-thread call took of the memory readied for the render thread is readied
    // again as the call ends (LuaInterpreter::MessageThreadCall), a script's first call too.
    ~SiteScope() { owner.site = previous; }

    SiteScope (const SiteScope&) = delete;
    SiteScope& operator= (const SiteScope&) = delete;

private:
    LuaAPI& owner;
    CallSite previous;
    std::optional<LuaInterpreter::MessageThreadCall> budget;
    std::optional<LuaInterpreter::ChargedAllocations> charged;
    std::optional<ScriptStackLimit::AudioCall> stack;
};

//==============================================================================
LuaAPI::LuaAPI (const juce::File& folder, TarvexFrame* ownerFrame, const LuaInterpreter::Limits& limits)
    : interpreter (limits),
      scriptsFolder (folder),
      frame (ownerFrame)
{
    registerFunctions();
}

void LuaAPI::registerFunctions()
{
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
    blockWork.leave(); // the collector's thread is done with the interpreter

    const juce::ScopedLock sl (scriptLock);
    closeWaitingFiles(); // a closing interpreter finalizes no file twice
    references.reset();
    interpreter.close();
}

bool LuaAPI::runScript (const std::string& text, juce::String& error)
{
    const juce::ScopedLock sl (scriptLock);
    scriptText = text;

    if (! isOpen())
    {
        error = "there is not enough memory for the script's interpreter";
        return false;
    }

    SiteScope scope (*this, CallSite::messageThread);
    std::string failure;

    if (! loadChunk (text, failure))
    {
        std::array<char, 2048> described;
        const auto describedLength = errorReports.describeMemoryError (failure.data(), failure.size(), described);
        // One line, as the loader's error is shown in the log and the editor's output.
        error = describedLength > 0 ? ScriptText::toDisplayString (described.data(), describedLength, oneLine)
                                    : ScriptText::toDisplayString (failure, oneLine);
        return false;
    }

    try
    {
        references = ScriptReferences::create (interpreter);
    }
    catch (const luabridge::LuaException& e)
    {
        error = ScriptText::toDisplayString (e.getMessage(), oneLine);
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
    return ScriptTextChunk::run (interpreter, text, error);
}

//==============================================================================
/** A render-thread call: runs body() under the script lock when it is free; otherwise counts the
    skip, and the event waits when the script has a callback for it. */
template <typename Body>
LuaAPI::Delivery LuaAPI::onRenderThread (ScriptReferences::Callback callback, Body&& body)
{
    // A script whose call was cut off is skipped until the message thread has loaded it again.
    if (isCutOff())
        return definesCallback (callback) ? Delivery::skipped : Delivery::noCallback;

    const juce::ScopedTryLock sl (scriptLock);

    if (! sl.isLocked())
    {
        errorReports.noteSkippedBlock();
        return definesCallback (callback) ? Delivery::skipped : Delivery::noCallback;
    }

    LuaInterpreter::CutOffGuard unwound (interpreter);
    SiteScope scope (*this, CallSite::renderThread);
    const auto delivery = body();
    unwound.passed();
    return delivery;
}

template <typename PushArguments, typename After>
LuaAPI::Delivery LuaAPI::runCallback (ScriptReferences::Callback callback, CallSite callSite,
                                      PushArguments&& pushArguments, After&& after, RenderEvent event)
{
    lua_State* L = getState();

    if (references == nullptr || L == nullptr || ! references->holdsFunction (L, callback))
        return Delivery::noCallback;

    const auto body = [&] (lua_State* state) {
        lua_rawgeti (state, LUA_REGISTRYINDEX, references->callbacks[(size_t) callback]);
        const int count = pushArguments (state);
        lua_call (state, count, 0);
        after (state);
    };

    if (callSite == CallSite::renderThread)
        return runOnRenderThread (callback, body, event);

    SiteScope scope (*this, callSite);

    try
    {
        interpreter.call (body);
    }
    catch (const luabridge::LuaException& e)
    {
        const auto& message = e.getMessage();
        errorReports.report ((int) callback, false, message.data(), message.size(), message.size());
    }

    return Delivery::ran;
}

template <typename Body>
LuaAPI::Delivery LuaAPI::runOnRenderThread (ScriptReferences::Callback callback, Body& body, RenderEvent event)
{
    // The block's budget is spent; or the caller keeps the event for the next block, where it comes
    // first, and this call would not fit in what is left after others of the block ran (as its last
    // call showed), or the block's share of time is over before it begins (in live play the thread
    // may have been held up: the next block brings a fresh share; a second time, the call runs and
    // the clock stops it). A call that is skipped has not begun: nothing of it is seen.
    const bool firstOfBlock = ! callMadeThisBlock;
    auto& expectedCost = expectedCosts[(size_t) callback];

    if (interpreter.isBudgetSpent() || (event.waits && ! firstOfBlock && interpreter.getRemaining() < expectedCost))
        return Delivery::skipped;

    if (event.waits && ! heldForTheClock && interpreter.isPastDeadline())
    {
        heldForTheClock = true;
        return Delivery::skipped;
    }

    heldForTheClock = false;

    callMadeThisBlock = true;
    const long before = interpreter.getRemaining();
    renderEdits.beginCall (event.velocity > 0 ? event.note : NoteKey {});
    bool completed = false;

    {
        SiteScope scope (*this, CallSite::renderThread);
        completed = interpreter.tryCall (body);
    }

    const long cost = before - interpreter.getRemaining() + LuaInterpreter::hookInterval;
    const bool stopped = ! completed && interpreter.isBudgetSpent();

    // Done, stopped or failed on its own: a call that began is never made again (what it did to
    // its variables and printed would stay twice), and what it sent stands. A note end stopped
    // before it ended what the note's start began ends that too. A stopped call cost at least
    // what it took, and is expected to cost that much next time.
    expectedCost = stopped ? std::max (expectedCost, cost) : cost;

    if (frame != nullptr)
    {
        renderEdits.commit (*frame);

        if (stopped && event.note.channel != 0 && event.velocity == 0)
            renderEdits.endNotesStartedBy (*frame, event.note);
    }
    else
    {
        renderEdits.withdraw();
    }

    if (! completed)
        errorReports.report ((int) callback, true, interpreter.getErrorText(),
                             std::min (interpreter.getErrorLength(), LuaInterpreter::maxErrorBytes),
                             interpreter.getErrorLength());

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
    std::string descriptionCut, linkCut;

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
                newDescription = headerOf (L, -1, "description", widgetLimits, descriptionCut);
            lua_getfield (L, 1, "link");
            if (lua_type (L, -1) == LUA_TSTRING)
                newLink = headerOf (L, -1, "link", widgetLimits, linkCut);
        }));

    for (const auto* cut : { &descriptionCut, &linkCut })
        if (! cut->empty())
            writeConsole (*cut);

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
        return FrameTables::pushFrameArguments (L, *references, frame, values, random);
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
    return deliverEvent (ScriptReferences::onNote, channel, pitch, velocity, { { channel, pitch }, velocity, true });
}

bool LuaAPI::callAfterTouch (int channel, int pitch, int value, double)
{
    return handles (deliverEvent (ScriptReferences::onAfterTouch, channel, pitch, value));
}

bool LuaAPI::callBend (int channel, int pitch, double, double bend)
{
    return handles (deliverEvent (ScriptReferences::onBend, channel, pitch, bend));
}

bool LuaAPI::callControl (int channel, int controller, int value, double)
{
    return handles (deliverControl (channel, controller, value));
}

LuaAPI::Delivery LuaAPI::deliverControl (int channel, int controller, int value)
{
    return deliverEvent (ScriptReferences::onControl, channel, controller, value, { {}, 0, true });
}

LuaAPI::Delivery LuaAPI::deliverEvent (ScriptReferences::Callback callback, double channel, double key, double value,
                                       RenderEvent event)
{
    return onRenderThread (callback, [&] {
        return runCallback (
            callback, CallSite::renderThread,
            [&] (lua_State* L) {
                lua_pushnumber (L, channel);
                lua_pushnumber (L, key);
                lua_pushnumber (L, value);
                return 3;
            },
            [] (lua_State*) {}, event);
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
            return FrameTables::pushVoiceFrameArguments (L, *references, note, frameDurationMs, random);
        },
        [&] (lua_State* L) { FrameTables::applyVoiceNote (L, *references, note); }));

    if (handled)
        readVoice (getState(), references->voiceTable, voice);

    return handled;
}

void LuaAPI::readVoice (lua_State* L, int reference, VoiceDescription& voice)
{
    voice.clear();

    if (L == nullptr)
        return;

    const bool read = interpreter.tryCall ([&] (lua_State* state) {
        lua_rawgeti (state, LUA_REGISTRYINDEX, reference);
        VoiceDescriptionReader::read (state, -1, voice, voiceFault);
    });

    if (! read)
        voice.clear();

    if (voiceFault[0] != 0 && std::strcmp (voiceFault.data(), previousVoiceFault.data()) != 0)
        writeConsole (voiceFault.data(), std::strlen (voiceFault.data()));

    previousVoiceFault = voiceFault;
}

void LuaAPI::closeWaitingFiles()
{
    if (! filesWaitToClose.exchange (false) || ! isOpen())
        return;

    const juce::ScopedLock sl (scriptLock);
    SiteScope scope (*this, CallSite::messageThread);

    try
    {
        interpreter.call ([] (lua_State* L) { ScriptFileAccess::closeWaitingFiles (L); });
    }
    catch (const luabridge::LuaException& e)
    {
        report (ScriptText::toDisplayString (e.getMessage()));
    }
}

void LuaAPI::setSound (std::unique_ptr<ScriptSound> target)
{
    const juce::ScopedLock sl (scriptLock);
    sound = std::move (target);
}

//==============================================================================
bool LuaAPI::tryBeginRenderBlock (double blockMs)
{
    // A script whose call was cut off is skipped until the message thread has loaded it again.
    if (isCutOff())
        return false;

    if (! scriptLock.tryEnter())
    {
        errorReports.noteSkippedBlock();
        return false;
    }

    const bool offline = blockWork.isOffline();
    std::int64_t deadline = 0, processorTime = 0;

    if (offline)
    {
        // The work between blocks, here: an offline render may wait, and comes out the same. Files
        // the collection lets go of wait for the message thread.
        // A host that cancels the thread meanwhile finds the lock given back, and the interpreter
        // cut off.
        try
        {
            SiteScope scope (*this, CallSite::renderThread);
            blockWork.doOffline();
        }
        catch (...)
        {
            interpreter.markCutOff();
            scriptLock.exit();
            throw;
        }

        // The instruction budget is the rule; the processor time bounds only what it cannot see.
        processorTime = (std::int64_t) (std::max (interpreter.getLimits().offlineBlockMs, 0.0) * 1.0e6);

        if (processorTime > 0)
            deadline = LuaInterpreter::clockNow() + processorTime;
    }
    else
    {
        const auto now = LuaInterpreter::clockNow();
        const auto blockNs = (std::int64_t) (std::max (blockMs, 0.0) * 1.0e6);
        const double share = interpreter.getLimits().blockTimeShare;

        if (blockNs > 0 && share > 0.0)
            deadline = now + std::max<std::int64_t> (1, (std::int64_t) ((double) blockNs * share));

        blockWork.blockBegins (now, blockNs);
    }

    interpreter.beginBlock (deadline, processorTime);
    callMadeThisBlock = false;
    return true;
}

void LuaAPI::beginOutputBlock()
{
    if (frame != nullptr)
        renderEdits.beginBlock (*frame);
}

void LuaAPI::endRenderBlock() noexcept
{
    blockWork.blockEnds();
    scriptLock.exit();
}

void LuaAPI::beginBlock (double blockMs)
{
    beginOutputBlock();

    if (tryBeginRenderBlock (blockMs))
        endRenderBlock();
}

void LuaAPI::collectBetweenBlocks()
{
    blockWork.doWaiting();
}

void LuaAPI::markCutOff() noexcept
{
    interpreter.markCutOff();
}

LuaAPI::Renewal LuaAPI::renewIfCutOff (juce::String& description, juce::String& link, juce::String* said)
{
    if (! interpreter.wasCutOff())
        return Renewal::notNeeded;

    // The render thread goes on skipping the script until all is done (also when a failure
    // escapes here).
    struct Renewing
    {
        std::atomic<bool>& flag;
        explicit Renewing (std::atomic<bool>& f)
            : flag (f)
        {
            flag.store (true);
        }
        ~Renewing() { flag.store (false); }
    } renewal (renewing);

    auto result = Renewal::loaded;
    const juce::ScopedLock sl (scriptLock);

    {
        references.reset();
        definedCallbacks.store (0);

        juce::String error;
        const bool opened = interpreter.renew();

        if (opened)
            registerFunctions();

        juce::String line;

        if (! opened || ! runScript (scriptText, error))
        {
            result = Renewal::failed;
            line = juce::String (cutOffNotice) + " " + failedRenewalNotice
                   + (error.isNotEmpty() ? ": " + error : juce::String());
        }
        else
        {
            // OnStart runs again as the script expects; the widgets it made the first time stay,
            // and their values go back into the fresh globals (Listener::scriptLoadedAgain()).
            auto keptListeners = std::move (listeners);
            listeners.clear();
            callStart (description, link, 0.0);
            listeners = std::move (keptListeners);

            for (auto* listener : listeners)
                listener->scriptLoadedAgain();

            line = juce::String (cutOffNotice) + " " + renewalNotice;
        }

        report (line);

        if (said != nullptr)
            *said = line;
    }

    return result;
}

void LuaAPI::report (const juce::String& line)
{
    console.writeShown (line);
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

void LuaAPI::writeConsole (const char* bytes, std::size_t length)
{
    if (site == CallSite::renderThread)
        console.writeFromRenderThread (bytes, length);
    else
        console.write (bytes, length);
}

void LuaAPI::submitEdit (const NoteEdit& edit)
{
    if (site == CallSite::renderThread)
    {
        if (frame != nullptr)
            renderEdits.submit (*frame, edit);
    }
    else if (! pendingEdits.push (edit))
    {
        ++droppedEdits;
    }
}
