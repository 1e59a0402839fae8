#pragma once

// The bridge between one MIDI machine script and the machine that runs it: owns the script's
// interpreter (LuaInterpreter), turns the machine's events into calls of the script's callbacks
// with the notes and frame laid out as Lua tables, and holds what the script functions
// (ScriptFunctions) act on: the machine's note list, its MIDI, the script console and the scripts
// folder. Every error of a script (a Lua error, an error of a script function, memory running
// out, a callback stopped for running too long) ends that call only and becomes one line of the
// console; the machine never sees an exception, and the interpreter's stack is as it was.
//
// Threads: one recursive script lock serialises every use of the interpreter, and the render
// thread never waits for it. A block's callbacks run under tryBeginRenderBlock(), which takes the
// lock only when it is free: when the message thread holds it (a file callback, a widget value,
// OnStart), the block goes without the script, which is counted and said once on the console. A
// render-thread callback called outside such a block tries the lock the same way. The message
// thread takes the lock, waiting, to load the script, for OnStart, OnEnd and file callbacks and
// for widget values; reading the console takes only the console's own lock, which the render
// thread never waits for. Script functions called on the render thread edit the machine's output
// frame when their call ends (RenderNoteEdits); called on the message thread they queue their
// edits, and the render thread applies the queue at the start of its next block
// (applyPendingEdits), so the frame only ever has one thread writing it. Render-thread callbacks
// allocate from the interpreter's pool only, also when they fail: the error's text is kept in the
// interpreter (LuaInterpreter::tryCall()).
//
// Between blocks, off the audio thread, the script's collector is stepped for what its callbacks
// allocated and the memory the next block may allocate is readied (ScriptBlockWork); a block's
// callbacks never collect, and take readied memory only. A host's offline render does that work
// on its render thread at the start of each block, so that a render comes out the same every
// time, and bounds the callbacks by their instruction budget, the processor time of its thread
// bounding only what the budget cannot see (LuaLimits::offlineBlockMs); live play bounds them by
// the clock as well (their turn of the rack's share of each block's duration, ScriptTimeShare).
//
// A call cut off by its thread's cancellation (LuaInterpreter) leaves the interpreter unused: the
// render thread skips the script, as a block that finds it busy does, until the message thread
// has loaded it again (renewIfCutOff(), which the machine's message-thread work calls).
//
// The render thread's budget: all callbacks of one block share the interpreter's block budget. An
// OnNote or OnControl call that would not fit in what the block has left after its other calls
// (as its last call showed) is not begun, and is made, whole, first in the next block: the machine
// keeps note and control events for that. So is, once, a call whose block's share of time is over
// before it begins (in live play the thread may have been held up: the next block brings a fresh
// share of time; ScriptCallPacing). A call that has begun is never made again: one the budget or the clock stops
// keeps what it sent and what it did, and the stop is said once (FirstErrorRing).

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/NoteEdits.h"
#include "midimachines/lua/RenderNoteEdits.h"
#include "midimachines/lua/ScriptBlockBound.h"
#include "midimachines/lua/ScriptBlockWork.h"
#include "midimachines/lua/ScriptCallPacing.h"
#include "midimachines/lua/ScriptCallSite.h"
#include "midimachines/lua/ScriptConsole.h"
#include "midimachines/lua/ScriptErrorReports.h"
#include "midimachines/lua/ScriptGlobals.h"
#include "midimachines/lua/ScriptReferences.h"
#include "midimachines/lua/ScriptSwitchOff.h"
#include "midimachines/lua/ScriptWidgetLimits.h"
#include "midimachines/lua/TarvexAPI.h"
#include "model/ScriptSound.h"
#include "model/StringFifo.h"
#include "model/VoiceDescription.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class LuaAPI : public TarvexAPI
{
public:
    /** Receives what a script's widget and sound functions ask for: the Lua MIDI machine. Called
        under the script lock, on the message thread only (the functions refuse widget requests
        from render-thread callbacks). Names and texts are the script's bytes. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A sample bank was stored under id (loaded true) or removed (false). */
        virtual void sampleBankLoaded (int id, bool loaded) = 0;

        virtual void addText (const std::string& text, int group) = 0;
        virtual void addKnob (const std::string& name, int group, double minimum, double maximum, double step) = 0;
        virtual void addList (const std::string& name, int group, const std::vector<std::string>& items) = 0;
        virtual void addFile (const std::string& name, int group) = 0;

        /** The script was loaded again in a fresh interpreter (renewIfCutOff()), its OnStart run
            without reaching the listeners: the widgets made the first time stand, and their values
            may go into the fresh globals now. The script lock is held. */
        virtual void scriptLoadedAgain() {}
    };

    /** The most bytes a console line keeps (ScriptConsole). */
    static constexpr std::size_t consoleLineBytes = ScriptConsole::lineBytes;

    /** Builds the interpreter with its libraries and the script functions. The frame is the
        owner's output frame (the note list of the script); it may be null. Message thread. */
    LuaAPI (const juce::File& scriptsFolder, TarvexFrame* frame,
            const LuaInterpreter::Limits& limits = LuaInterpreter::Limits());

    /** Closes the interpreter under the script lock. */
    ~LuaAPI() override;

    /** False when the interpreter could not be built. */
    bool isOpen() const noexcept { return interpreter.isOpen(); }

    /** Message thread, before the owner is reachable: runs the script's main chunk and anchors
        its callbacks. False, with the error text, when the text does not load or run; the
        binding then never calls a callback. */
    bool runScript (const std::string& text, juce::String& error);

    /** True once runScript() succeeded. */
    bool isReady() const noexcept { return references != nullptr; }

    //==============================================================================
    /** Whether a call of the script was cut off (its thread cancelled inside it, see
        LuaInterpreter) and the interpreter waits to be replaced, or is being replaced: the render
        thread then skips the script (as a block that finds it busy does, without saying so), and
        the message thread's calls find no callback. Any thread. */
    bool isCutOff() const noexcept { return interpreter.wasCutOff() || renewing.load(); }

    /** Whether the script is switched off, stopped at its bound again and again (ScriptSwitchOff):
        no callback of it is called (every call answers false), and the owner passes its input
        through. Any thread. */
    bool isSwitchedOff() const noexcept { return switchOff.isOff(); }

    /** After OnEnd (callEnd()): the script has ended, and no callback of it is called any more, as
        if switched off, without a word. Message thread. */
    void markEnded() noexcept { switchOff.end(); }

    /** Marks the interpreter cut off: for the owner, when its thread unwinds while it holds the
        script (a render block). */
    void markCutOff() noexcept { interpreter.markCutOff(); }

    enum class Renewal
    {
        notNeeded,
        loaded,
        failed
    };

    /** Message thread: after a call was cut off, loads the script's text afresh in a fresh
        interpreter (its main chunk, then OnStart, whose description and link replace these when
        it gives them, as callStart() does) and tells the listeners (scriptLoadedAgain()); the
        console says so. When the script does not load again, the console says why, and the
        binding calls no callback from then on. The console's line goes to `said` as well. Waits
        for the script lock. */
    Renewal renewIfCutOff (juce::String& description, juce::String& link, juce::String* said = nullptr);

    /** The console's lines about a cut-off call: the first part, then one of the others. */
    static constexpr const char* cutOffNotice = "The host stopped the thread that ran a call of the script, half-way.";
    static constexpr const char* renewalNotice = "The script was loaded again, with its widgets' values.";
    static constexpr const char* failedRenewalNotice = "The script could not be loaded again and is not run";

    //==============================================================================
    bool callStart (juce::String& description, juce::String& link, double timeMs) override;
    bool callEnd (double timeMs) override;
    bool callFrame (const FrameValues& values, double timeMs, VoiceDescription* voice = nullptr) override;
    bool callNote (int channel, int pitch, int velocity, double timeMs) override;
    bool callAfterTouch (int channel, int pitch, int value, double timeMs) override;
    bool callBend (int channel, int pitch, double timeMs, double bend) override;
    bool callControl (int channel, int controller, int value, double timeMs) override;
    bool callFileLoaded (const juce::String& name, const juce::StringArray& lines) override;
    bool callVoiceFrame (TrackedNote& note, float frameDurationMs, VoiceDescription& voice) override;

    //==============================================================================
    /** What became of a render-thread event: the script's callback ran (or raised), the script
        has no callback for it, or the callback could not run just now (the script lock was held
        by another thread, or the block's instruction budget was spent) and the caller must keep
        the event for a later block. */
    enum class Delivery
    {
        ran,
        noCallback,
        skipped
    };

    /** callNote() and callControl() that tell a skipped callback from a run one. Render thread. */
    Delivery deliverNote (int channel, int pitch, int velocity);
    Delivery deliverControl (int channel, int controller, int value);

    //==============================================================================
    /** Render thread, at the start of a block of blockMs milliseconds: takes the script lock when
        it is free, without waiting, and gives the block's callbacks a fresh instruction budget
        and, in live play, their turn of the rack's slice of the block (`share`, handed out by the
        player; without one the whole slice; blockMs 0: no clock bound). In an offline render it
        first does the work between blocks (collectBetweenBlocks()). False when the block must not
        call the script: another thread holds the lock (counted as skipped, the first skip said on
        the console), the script is cut off or switched off, or its turn was over before it began
        (once: the next block runs it). A true answer is ended by endRenderBlock(). */
    bool tryBeginRenderBlock (double blockMs = 0.0, ScriptTimeShare* share = nullptr);

    /** Render thread: releases the lock tryBeginRenderBlock() took. */
    void endRenderBlock() noexcept;

    /** Whether the host renders offline (a bounce, the renderer): the work between blocks is then
        done on the render thread, and the clock bounds the callbacks only by the render thread's
        processor time (LuaLimits::offlineBlockMs). Any thread. */
    void setRenderingOffline (bool offline) noexcept { blockWork.setOffline (offline); }
    bool isRenderingOffline() const noexcept { return blockWork.isOffline(); }

    /** Whether the callbacks of the blocks played so far left work between blocks that is not yet
        done. Any thread. */
    bool isWorkWaiting() const noexcept { return blockWork.isWaiting(); }

    /** The work between blocks, waiting for the script lock: steps the collector for all the
        callbacks allocated and the collections they asked for, and readies the next block's
        memory. In live play the collector's thread does it (ScriptBlockWork); offline, the render
        thread. Any thread but the render thread in live play. */
    void collectBetweenBlocks() { blockWork.doWaiting(); }

    /** Render thread, first at every block, whether or not the block has the script: ends the
        output notes whose end was put off to this block (RenderNoteEdits). */
    void beginOutputBlock()
    {
        if (frame != nullptr)
            renderEdits.beginBlock (*frame);
    }

    /** Notes started and ended in this block, which sound until the next (RenderNoteEdits).
        Render thread. */
    int getNumEndsPutOff() const noexcept { return renderEdits.getNumEndsPutOff(); }

    /** Note starts of the script refused so far because its output held TarvexFrame::maxNotes
        notes already (RenderNoteEdits). Render thread. */
    int getRefusedNoteStarts() const noexcept { return renderEdits.getRefusedStarts(); }

    /** Render thread: a new block's output (beginOutputBlock()) and a fresh instruction budget,
        when the lock is free (tryBeginRenderBlock() without holding on). */
    void beginBlock (double blockMs = 0.0);

    /** Blocks and single render-thread calls that found the script busy and went without it.
        Any thread. */
    int getSkippedBlocks() const noexcept { return errorReports.getSkippedBlocks(); }

    /** The console line the first skipped block writes. */
    static constexpr const char* skippedBlockNotice = ScriptErrorReports::skippedBlockNotice;

    /** Console lines of render-thread callbacks lost because the console was full and being read. */
    int getDroppedConsoleLines() const noexcept { return console.getDroppedLines(); }

    /** Render thread: applies the edits queued by message-thread callbacks to the frame. */
    void applyPendingEdits (TarvexFrame& target)
    {
        pendingEdits.drain ([&] (const NoteEdit& edit) { renderEdits.apply (target, edit); });
    }

    /** Message thread: moves the oldest console line out; false when there is none. Takes only
        the console's lock, never the script lock. */
    bool popConsoleLine (juce::String& line) { return console.pop (line); }

    /** Message thread: writes a line of the system's own to the console. */
    void report (const juce::String& line);

    /** A callback's errors are said once per kind (ScriptErrorReports): the first error of a kind
        waits for the log (popErrorReport()) and becomes a console line; the same error again is
        only counted here, and for a message-thread callback (OnStart, OnEnd, OnFileLoaded) still
        written to the console. Any thread. */
    int getRepeatedErrors() const noexcept { return errorReports.getRepeated(); }

    /** Message thread: moves out the oldest error that waits for the log, as Lua wrote it (the
        place first, FirstErrorRing::splitErrorPlace()); false when none waits. */
    bool popErrorReport (std::string& message) { return errorReports.popReport (message); }

    //==============================================================================
    /** Listeners of widget and sound requests; the loader registers the machine once the script's
        main chunk has run, so widget calls at a script's top level reach no one. Message thread. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** For the script functions: every registered listener in order. */
    const std::vector<Listener*>& getListeners() const noexcept { return listeners; }

    /** The bounds of the script's widgets and header, and what they cut (ScriptWidgetLimits).
        Message thread. */
    ScriptWidgetLimits& getWidgetLimits() noexcept { return widgetLimits; }

    //==============================================================================
    // Script globals, for the machine's parameters (ScriptGlobals). Message thread; each takes the
    // script lock for the one access (a raw access of the global table: no metamethod of the
    // script runs).

    /** The global's value when it holds a number (a numeric string does not count). */
    std::optional<double> getNumberGlobal (const std::string& name) { return globals.getNumber (name); }

    /** The global's bytes when it holds a string. */
    std::optional<std::string> getStringGlobal (const std::string& name) { return globals.getString (name); }

    /** Sets the global to a number or to a string; false when the interpreter failed (memory). */
    bool setNumberGlobal (const std::string& name, double value) { return globals.setNumber (name, value); }
    bool setStringGlobal (const std::string& name, const std::string& value) { return globals.setString (name, value); }

    /** The number the global holds, 0 for anything else (a raw read, as getNumberGlobal()), for a
        caller that already holds the script lock: a render block or a message-thread access.
        Allocates from the interpreter's pool only. */
    double peekNumberGlobal (const std::string& name) { return globals.peekNumber (name); }

    //==============================================================================
    // For the script functions, which run inside callbacks under the script lock.

    /** Loads and runs script text in the interpreter, keeping the stack as it was. False with
        the error text (its position prefix removed, so it begins with the line number) when it
        fails. Text only: a precompiled chunk is refused. */
    bool loadChunk (const std::string& text, std::string& error);

    /** Writes a line to the console, dropping the oldest line when the console is full. On the
        render thread the line goes through a ring of its own that the reader moves over, so the
        writer never waits for the reader. */
    void writeConsole (const char* bytes, std::size_t length);
    void writeConsole (const std::string& line) { writeConsole (line.data(), line.size()); }
    void writeConsole (const ScriptConsole::Line& line) { writeConsole (line.data(), line.size()); }

    /** Applies a script function's edit to the output frame, or queues it when the running
        callback was called on the message thread. */
    void submitEdit (const NoteEdit& edit);

    /** True while a render-thread callback runs: the functions must not read files, generate
        sounds or make widgets then. */
    bool isOnRenderThread() const noexcept { return site.get() == ScriptCallSite::Site::renderThread; }

    /** True while a callback runs (on either thread), not while the script's main chunk does. */
    bool isInCallback() const noexcept { return references != nullptr && site.get() != ScriptCallSite::Site::none; }

    /** Render thread: a file the garbage collector let go of waits to be closed
        (ScriptFileAccess). */
    void noteFileWaitsToClose() noexcept { filesWaitToClose.store (true); }

    /** Message thread: closes the files that wait, if any, under the script lock. */
    void closeWaitingFiles();

    const juce::File& getScriptsFolder() const noexcept { return scriptsFolder; }

    //==============================================================================
    /** The sample banks and envelopes the sound functions act on; none by default, and then they
        do nothing. Message thread, before the script runs. */
    void setSound (std::unique_ptr<ScriptSound> target);
    ScriptSound* getSound() const noexcept { return sound.get(); }

    /** SetRenderer's two numbers (1 and 1 until a script sets them). */
    void setRenderer (int kind, int variant) noexcept
    {
        rendererKind = kind;
        rendererVariant = variant;
    }
    int getRendererKind() const noexcept { return rendererKind; }
    int getRendererVariant() const noexcept { return rendererVariant; }

    /** Edits dropped because the queue of message-thread edits was full. */
    int getDroppedEdits() const noexcept { return droppedEdits; }

    //==============================================================================
    juce::CriticalSection& getScriptLock() noexcept { return scriptLock; }
    const LuaInterpreter& getInterpreter() const noexcept { return interpreter; }
    lua_State* getState() const noexcept { return interpreter.getState(); }

    /** For the script functions: the interpreter, to ask for collections between blocks. */
    LuaInterpreter& getInterpreterForScript() noexcept { return interpreter; }

private:
    friend struct ScriptRenewal;

    /** The running call at this site, on its budget (ScriptCallSite). */
    ScriptCallSite::Scope enterSite (ScriptCallSite::Site at)
    {
        return ScriptCallSite::Scope (site, at, interpreter, isRenderingOffline());
    }

    /** What a render-thread call answers: the input note (RenderNoteEdits), and whether the
        caller keeps the event for a later block when the call is skipped (note and control
        events) or lets it go (frames, pressure, bends: the next frame brings fresh ones). */
    struct RenderEvent
    {
        NoteKey note;
        int velocity;
        bool waits;
    };

    /** Calls a callback when it is a function: pushArguments (L) pushes its arguments and answers
        their count; after (L) runs after a successful call. Errors go to the console. Answers
        whether the callback ran, is not a function, or was skipped (a render-thread call that the
        block's budget could not hold, see the file comment). Caller holds the lock. */
    template <typename PushArguments, typename After>
    Delivery runCallback (ScriptReferences::Callback callback, ScriptCallSite::Site callSite,
                          PushArguments&& pushArguments, After&& after, RenderEvent event = { {}, 0, false });

    /** runCallback() on the render thread, within the block's budget. */
    template <typename Body>
    Delivery runOnRenderThread (ScriptReferences::Callback callback, Body& body, RenderEvent event);

    template <typename PushArguments>
    Delivery runCallback (ScriptReferences::Callback callback, ScriptCallSite::Site callSite,
                          PushArguments&& pushArguments)
    {
        return runCallback (callback, callSite, pushArguments, [] (lua_State*) {});
    }

    /** A render-thread call: body() under the script lock when it is free (see the file comment);
        skipped when it is not and the script defines the callback. */
    template <typename Body>
    Delivery onRenderThread (ScriptReferences::Callback callback, Body&& body);

    /** A render-thread event the script's callback receives as three numbers (the channel, the
        key or controller, the value): OnNote, OnAfterTouch, OnBend and OnControl. */
    Delivery deliverEvent (ScriptReferences::Callback callback, double channel, double key, double value,
                           RenderEvent event = { {}, 0, false });

    bool runFrame (const FrameValues& values, VoiceDescription* voice);

    /** The script functions, into a fresh interpreter (it is closed when that fails). */
    void registerFunctions();
    bool runVoiceFrame (TrackedNote& note, float frameDurationMs, VoiceDescription& voice);

    /** Whether the script defined the callback as a function when its main chunk ran: the answer
        of a render-thread call that could not run it. */
    bool definesCallback (ScriptReferences::Callback callback) const noexcept
    {
        return (definedCallbacks.load() & (1u << (unsigned) callback)) != 0;
    }

    juce::CriticalSection scriptLock;
    LuaInterpreter interpreter;
    ScriptBlockWork blockWork { scriptLock, interpreter };
    ScriptGlobals globals { scriptLock, interpreter };
    juce::File scriptsFolder;

    ScriptConsole console;

    // Errors of callbacks: each first one of its kind is handed to the log.
    ScriptErrorReports errorReports { console, interpreter };

    std::atomic<bool> filesWaitToClose { false };      // set on the render thread, cleared on the message thread
    std::atomic<std::uint32_t> definedCallbacks { 0 }; // one bit per ScriptReferences::Callback
    std::atomic<bool> renewing { false };              // renewIfCutOff() runs
    std::string scriptText;                            // what runScript() ran, for renewIfCutOff()

    /** Reads a voice table into the description after a callback; a refusal that differs from the
        previous reading's goes to the console (a description read every frame reports once). */
    void readVoice (int reference, VoiceDescription& voice);

    std::unique_ptr<ScriptReferences> references;
    std::unique_ptr<ScriptSound> sound;
    std::vector<Listener*> listeners;
    ScriptWidgetLimits widgetLimits; // message thread
    int rendererKind = 1, rendererVariant = 1;
    VoiceDescription::Fault voiceFault {}, previousVoiceFault {};
    TarvexFrame* frame;
    PendingNoteEdits pendingEdits;

    // Render thread.
    RenderNoteEdits renderEdits;
    ScriptCallPacing pacing { interpreter };
    ScriptSwitchOff switchOff;
    ScriptBlockBound blockBound;
    ScriptCallSite site;
    int droppedEdits = 0;
    juce::Random random; // the harmonics' jitter

    JUCE_DECLARE_NON_COPYABLE (LuaAPI)
};
