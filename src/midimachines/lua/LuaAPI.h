#pragma once

// The bridge between one MIDI machine script and the machine that runs it: owns the script's
// interpreter (LuaInterpreter), turns the machine's events into calls of the script's callbacks
// with the notes and frame laid out as Lua tables, and holds what the script functions
// (ScriptFunctions) act on: the machine's note list, its MIDI, the script console and the scripts
// folder. Every error of a script (a Lua error, an error of a script function, memory running
// out, a callback stopped for running too long) ends that call only and becomes one line of the
// console; the machine never sees an exception, and the interpreter's stack is as it was.
//
// Threads: one recursive script lock serialises every use of the interpreter. The render thread
// takes it for each callback (callFrame, callNote, callAfterTouch, callBend, callControl) and
// holds it for one call at a time; the message thread takes it to load the script, for OnStart,
// OnEnd and file callbacks, and to read the console. Script functions called on the render thread
// edit the machine's output frame directly; called on the message thread they queue their edits,
// and the render thread applies the queue at the start of its next block (applyPendingEdits), so
// the frame only ever has one thread writing it. Steady-state callbacks allocate from the
// interpreter's pool only; a failing callback allocates (Lua raises its errors as C++ exceptions).

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/NoteEdits.h"
#include "midimachines/lua/ScriptReferences.h"
#include "midimachines/lua/TarvexAPI.h"
#include "model/ScriptSound.h"
#include "model/StringFifo.h"
#include "model/VoiceDescription.h"

#include <memory>
#include <optional>
#include <string>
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
    };

    static constexpr int consoleSlots = 300; // holds 299 lines
    static constexpr std::size_t consoleLineBytes = 256;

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
    /** Render thread, at the start of a block: a fresh instruction budget for the block's
        callbacks. */
    void beginBlock();

    /** Render thread: applies the edits queued by message-thread callbacks to the frame. */
    void applyPendingEdits (TarvexFrame& target) { pendingEdits.applyTo (target); }

    /** Message thread: moves the oldest console line out; false when there is none. */
    bool popConsoleLine (juce::String& line);

    /** Message thread: writes a line of the system's own to the console (under the script lock). */
    void report (const juce::String& line);

    //==============================================================================
    /** Listeners of widget and sound requests; the loader registers the machine once the script's
        main chunk has run, so widget calls at a script's top level reach no one. Message thread. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** For the script functions: every registered listener in order. */
    const std::vector<Listener*>& getListeners() const noexcept { return listeners; }

    //==============================================================================
    // Script globals, for the machine's parameters. Message thread; each takes the script lock for
    // the one access (a raw access of the global table: no metamethod of the script runs).

    /** The global's value when it holds a number (a numeric string does not count). */
    std::optional<double> getNumberGlobal (const std::string& name);

    /** The global's bytes when it holds a string. */
    std::optional<std::string> getStringGlobal (const std::string& name);

    /** Sets the global to a number or to a string; false when the interpreter failed (memory). */
    bool setNumberGlobal (const std::string& name, double value);
    bool setStringGlobal (const std::string& name, const std::string& value);

    //==============================================================================
    // For the script functions, which run inside callbacks under the script lock.

    /** Loads and runs script text in the interpreter, keeping the stack as it was. False with
        the error text (its position prefix removed, so it begins with the line number) when it
        fails. Text only: a precompiled chunk is refused. */
    bool loadChunk (const std::string& text, std::string& error);

    /** Writes a line to the console, dropping the oldest line when the console is full. */
    void writeConsole (const char* bytes, std::size_t length);
    void writeConsole (const std::string& line) { writeConsole (line.data(), line.size()); }

    /** Applies a script function's edit to the output frame, or queues it when the running
        callback was called on the message thread. */
    void submitEdit (const NoteEdit& edit);

    /** True while a render-thread callback runs: the functions must not read files, generate
        sounds or make widgets then. */
    bool isOnRenderThread() const noexcept { return site == CallSite::renderThread; }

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
    void refillSpareMemory() noexcept { interpreter.refillSpareMemory(); }
    lua_State* getState() const noexcept { return interpreter.getState(); }

private:
    enum class CallSite
    {
        none,
        renderThread,
        messageThread
    };

    class SiteScope;

    /** Calls a callback when it is a function: pushArguments (L) pushes its arguments and answers
        their count; after (L) runs after a successful call. Errors go to the console. Answers
        whether the callback is a function. Caller holds the lock. */
    template <typename PushArguments, typename After>
    bool runCallback (ScriptReferences::Callback callback, CallSite callSite, PushArguments&& pushArguments,
                      After&& after);

    template <typename PushArguments>
    bool runCallback (ScriptReferences::Callback callback, CallSite callSite, PushArguments&& pushArguments)
    {
        return runCallback (callback, callSite, pushArguments, [] (lua_State*) {});
    }

    /** Runs access (L) in a protected call with the global table and the name pushed. */
    template <typename Access>
    bool accessGlobal (const std::string& name, Access&& access);

    juce::CriticalSection scriptLock;
    LuaInterpreter interpreter;
    juce::File scriptsFolder;
    StringFifo console { consoleSlots, consoleLineBytes };
    /** Reads a voice table into the description after a callback; a refusal that differs from the
        previous reading's goes to the console (a description read every frame reports once). */
    void readVoice (lua_State* L, int reference, VoiceDescription& voice);

    std::unique_ptr<ScriptReferences> references;
    std::unique_ptr<ScriptSound> sound;
    std::vector<Listener*> listeners;
    int rendererKind = 1, rendererVariant = 1;
    VoiceDescription::Fault voiceFault {}, previousVoiceFault {};
    TarvexFrame* frame;
    PendingNoteEdits pendingEdits;
    CallSite site = CallSite::none;
    int droppedEdits = 0;
    juce::Random random;        // the harmonics' jitter
    std::string consoleReading; // message thread

    JUCE_DECLARE_NON_COPYABLE (LuaAPI)
};
