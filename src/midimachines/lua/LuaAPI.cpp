#include "midimachines/lua/LuaAPI.h"

#include "midimachines/lua/FrameTables.h"
#include "midimachines/lua/MessageCallbackTables.h"
#include "midimachines/lua/ScriptFileAccess.h"
#include "midimachines/lua/ScriptFunctions.h"
#include "midimachines/lua/ScriptRenewal.h"
#include "midimachines/lua/ScriptSoundFunctions.h"
#include "midimachines/lua/ScriptText.h"
#include "midimachines/lua/ScriptTextChunk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{
constexpr auto oneLine = ScriptText::LineBreaks::escaped;
} // namespace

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
        const auto scope = enterSite (ScriptCallSite::Site::messageThread);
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

    const auto scope = enterSite (ScriptCallSite::Site::messageThread);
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
    // A script switched off has no callbacks (ScriptSwitchOff).
    if (isSwitchedOff())
        return Delivery::noCallback;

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
    const auto scope = enterSite (ScriptCallSite::Site::renderThread);
    const auto delivery = body();
    unwound.passed();
    return delivery;
}

template <typename PushArguments, typename After>
LuaAPI::Delivery LuaAPI::runCallback (ScriptReferences::Callback callback, ScriptCallSite::Site callSite,
                                      PushArguments&& pushArguments, After&& after, RenderEvent event)
{
    lua_State* L = getState();

    if (references == nullptr || L == nullptr || isSwitchedOff() || ! references->holdsFunction (L, callback))
        return Delivery::noCallback;

    const auto body = [&] (lua_State* state) {
        lua_rawgeti (state, LUA_REGISTRYINDEX, references->callbacks[(size_t) callback]);
        const int count = pushArguments (state);
        lua_call (state, count, 0);
        after (state);
    };

    if (callSite == ScriptCallSite::Site::renderThread)
        return runOnRenderThread (callback, body, event);

    const auto scope = enterSite (callSite);

    try
    {
        interpreter.call (body);
    }
    catch (const luabridge::LuaException& e)
    {
        const auto& message = e.getMessage();
        errorReports.report ((int) callback, false, message.data(), message.size(), message.size());

        // Stopped by its processor time: the steps the count cannot see cost seconds a call (after
        // OnEnd nothing more is called anyway).
        if (interpreter.wasStoppedByClock() && callback != ScriptReferences::onEnd
            && switchOff.switchOffCall (ScriptReferences::callbackName (callback),
                                        interpreter.getLimits().callProcessorMs))
            errorReports.sayNotice (switchOff.notice(), false);
    }

    return Delivery::ran;
}

template <typename Body>
LuaAPI::Delivery LuaAPI::runOnRenderThread (ScriptReferences::Callback callback, Body& body, RenderEvent event)
{
    // A call that is skipped has not begun (ScriptCallPacing): the event waits when it can.
    if (! pacing.mayBegin (callback, event.waits))
        return Delivery::skipped;

    renderEdits.beginCall (event.velocity > 0 ? event.note : NoteKey {});
    bool completed = false;

    {
        const auto scope = enterSite (ScriptCallSite::Site::renderThread);
        completed = interpreter.tryCall (body);
    }

    const bool stopped = ! completed && interpreter.isBudgetSpent();

    // Done, stopped or failed on its own: a call that began is never made again (what it did to
    // its variables and printed would stay twice), and what it sent stands. A note end stopped
    // before it ended what the note's start began ends that too.
    pacing.ended (callback, stopped);
    switchOff.noteCall (stopped);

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
    MessageCallbackTables::Info info;
    const bool handled = handles (
        runCallback (ScriptReferences::onStart, ScriptCallSite::Site::messageThread, MessageCallbackTables::pushInfo,
                     [&] (lua_State* L) { MessageCallbackTables::readInfo (L, widgetLimits, info); }));

    for (const auto* cut : { &info.descriptionCut, &info.linkCut })
        if (! cut->empty())
            writeConsole (*cut);

    if (info.description)
        description = *info.description;
    if (info.link)
        link = *info.link;

    return handled;
}

bool LuaAPI::callEnd (double)
{
    const juce::ScopedLock sl (scriptLock);
    return handles (
        runCallback (ScriptReferences::onEnd, ScriptCallSite::Site::messageThread, [] (lua_State*) { return 0; }));
}

bool LuaAPI::callFrame (const FrameValues& values, double, VoiceDescription* voice)
{
    return handles (onRenderThread (ScriptReferences::onFrame,
                                    [&] { return runFrame (values, voice) ? Delivery::ran : Delivery::noCallback; }));
}

bool LuaAPI::runFrame (const FrameValues& values, VoiceDescription* voice)
{
    const bool handled =
        handles (runCallback (ScriptReferences::onFrame, ScriptCallSite::Site::renderThread, [&] (lua_State* L) {
            return FrameTables::pushFrameArguments (L, *references, frame, values, random);
        }));

    // The voice table is read whether or not the callback succeeded.
    if (handled && voice != nullptr)
        readVoice (references->frameVoiceTable, *voice);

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
            callback, ScriptCallSite::Site::renderThread,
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

    return handles (runCallback (ScriptReferences::onFileLoaded, ScriptCallSite::Site::messageThread,
                                 [&] (lua_State* L) { return MessageCallbackTables::pushFileLines (L, name, lines); }));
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
        ScriptReferences::onVoiceFrame, ScriptCallSite::Site::renderThread,
        [&] (lua_State* L) {
            return FrameTables::pushVoiceFrameArguments (L, *references, note, frameDurationMs, random);
        },
        [&] (lua_State* L) { FrameTables::applyVoiceNote (L, *references, note); }));

    if (handled)
        readVoice (references->voiceTable, voice);

    return handled;
}

void LuaAPI::readVoice (int reference, VoiceDescription& voice)
{
    FrameTables::readVoiceTable (interpreter, reference, voice, voiceFault);

    if (voiceFault[0] != 0 && std::strcmp (voiceFault.data(), previousVoiceFault.data()) != 0)
        writeConsole (voiceFault.data(), std::strlen (voiceFault.data()));

    previousVoiceFault = voiceFault;
}

void LuaAPI::closeWaitingFiles()
{
    if (! filesWaitToClose.exchange (false) || ! isOpen())
        return;

    const juce::ScopedLock sl (scriptLock);
    const auto scope = enterSite (ScriptCallSite::Site::messageThread);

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
bool LuaAPI::tryBeginRenderBlock (double blockMs, ScriptTimeShare* share)
{
    // A script whose call was cut off is skipped until the message thread has loaded it again; a
    // script switched off is not called; one whose turn of the rack's slice is over before it
    // begins waits, once, for the next block (ScriptBlockBound).
    const bool turnTaken = blockBound.takeTurn (blockWork.isOffline(), blockMs, share);

    if (isCutOff() || isSwitchedOff() || ! turnTaken)
        return false;

    if (! scriptLock.tryEnter())
    {
        errorReports.noteSkippedBlock();
        return false;
    }

    if (blockWork.isOffline())
    {
        // The work between blocks, here: an offline render may wait, and comes out the same. Files
        // the collection lets go of wait for the message thread.
        // A host that cancels the thread meanwhile finds the lock given back, and the interpreter
        // cut off.
        try
        {
            const auto scope = enterSite (ScriptCallSite::Site::renderThread);
            blockWork.doOffline();
        }
        catch (...)
        {
            interpreter.markCutOff();
            scriptLock.exit();
            throw;
        }
    }
    else
    {
        blockWork.blockBegins (blockBound.startNs(), blockBound.lengthNs());
    }

    std::int64_t processorTime = 0;
    const auto deadline = blockBound.deadlineNs (interpreter.getLimits(), processorTime);
    interpreter.beginBlock (deadline, processorTime);
    pacing.beginBlock();
    switchOff.beginBlock();
    return true;
}

void LuaAPI::endRenderBlock() noexcept
{
    if (switchOff.endBlock())
        errorReports.sayNotice (switchOff.notice(), true);

    blockWork.blockEnds();
    scriptLock.exit();
}

void LuaAPI::beginBlock (double blockMs)
{
    beginOutputBlock();

    if (tryBeginRenderBlock (blockMs, nullptr))
        endRenderBlock();
}

LuaAPI::Renewal LuaAPI::renewIfCutOff (juce::String& description, juce::String& link, juce::String* said)
{
    return ScriptRenewal::renew (*this, description, link, said);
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
    if (site.get() == ScriptCallSite::Site::renderThread)
        console.writeFromRenderThread (bytes, length);
    else
        console.write (bytes, length);
}

void LuaAPI::submitEdit (const NoteEdit& edit)
{
    if (site.get() == ScriptCallSite::Site::renderThread)
    {
        if (frame != nullptr)
            renderEdits.submit (*frame, edit);
    }
    else if (! pendingEdits.push (edit))
    {
        ++droppedEdits;
    }
}
