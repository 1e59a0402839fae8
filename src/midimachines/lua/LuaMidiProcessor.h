#pragma once

// The MIDI machine whose behaviour is a user's Lua script. Each block it hands the script the
// incoming notes as events (OnNote for starts and ends, OnAfterTouch, OnBend, OnControl for
// control changes) and then its own output notes as a frame (OnFrame); the script decides what
// leaves the machine with Note, AfterTouch, Bend and Control. An event the script has no callback
// for passes through unchanged. The script runs in its own interpreter, owned through a LuaAPI;
// createLuaMidiProcessor (ScriptLoader.h) builds the machine and loads the script.
//
// The script's widgets (ScriptWidgets.h, made by Knob, List, Text and File in OnStart) are the
// machine's parameters, in their order of creation. Their values are not normalised and live in
// the script's globals named after them: a knob's number within its range, a list's item index, a
// file widget's chosen path; a text widget shows its text.
//
// The machine is named after its script file; its state holds "filename", the script's path and,
// when the script declares widgets, "parameters" with each widget's name and value.
//
// Its output keeps the ceilings of a frame (TarvexFrame: the MIDI a host carries, 32 notes): what
// the script sends or passes on past them is dropped, and said once (ScriptOutputLosses).
//
// Threads: process() and the note handlers run on the render thread, which never waits for the
// script: a block takes the script lock only when it is free, and its callbacks share one
// instruction budget. A block that finds the lock held by the message thread goes without the
// script: the output notes stay as the script's last decisions left them, non-controller MIDI
// passes on, and the block's note starts, note ends and control changes wait (in order, in a
// fixed ring) for the next block that has the script, which hands them to it first; pressure and
// bends are not kept, as the next frame brings fresh ones. A single callback that cannot run (the
// block's instruction budget could not hold it after the block's other calls, LuaAPI, or a call
// outside a block finds the lock held) is kept the same way, with every later event of its block
// behind it: no note start or end is dropped. Events that waited reach the script together; a
// note that starts and ends among them still sounds for a block (RenderNoteEdits), and a key
// starts at most once a block, so that every note start becomes MIDI, in order. A script whose call
// its thread's cancellation cut off is skipped the same way until the message thread's next turn
// (releaseRetired(), or a parameter's access) has loaded it again, its widgets kept and their
// values put back. Notes a message-thread callback sends are applied at the start of the next
// block. State, names, parameters and the description are message-thread calls. Reading a number
// parameter takes no lock (the widgets mirror their globals in atomics, refreshed after each block
// that ran the script and after every message-thread access); setting one holds the script lock
// for that one global.

#include "midimachines/MidiProcessor.h"
#include "midimachines/lua/DeferredEventRing.h"
#include "midimachines/lua/KeyBits.h"
#include "midimachines/lua/LuaAPI.h"
#include "midimachines/lua/ScriptMachineNaming.h"
#include "midimachines/lua/ScriptOutputLosses.h"
#include "midimachines/lua/ScriptWidgets.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class LuaMidiProcessor : public MidiProcessor,
                         private LuaAPI::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LuaMidiProcessor>;

    using Widget = ScriptWidget;
    using Knob = ScriptKnob;
    using List = ScriptList;
    using TextWidget = ScriptTextWidget;
    using FileWidget = ScriptFileWidget;

    LuaMidiProcessor (const juce::File& scriptFile, const juce::File& scriptsFolder);

    /** Ends the script (endScript()), then closes its interpreter. Message thread. */
    ~LuaMidiProcessor() override;

    /** Runs the script's OnEnd, once; what the machine then has for the log (OnEnd's error or its
        stop) goes to the function setLastLines() gave. No callback is called afterwards but OnEnd's
        own. Message thread. */
    void endScript();

    /** Where the lines the machine has for the log when its script ends go: the program's log.
        Message thread. */
    void setLastLines (std::function<void (const juce::String& line)> log) { lastLines = std::move (log); }

    /** Hands the machine its binding, which it owns from then on (the loader). */
    void setAPI (std::unique_ptr<LuaAPI> binding);

    /** Makes the machine the binding's listener, so that the script's widget calls reach it (the
        loader, once the script's main chunk has run). */
    void listenToScript();
    LuaAPI* getAPI() const noexcept { return api.get(); }

    const juce::File& getScriptFile() const noexcept { return scriptFile; }
    const juce::File& getScriptsFolder() const noexcept { return scriptsFolder; }

    //==============================================================================
    /** The script file's name without its extension. */
    juce::String getName() override { return scriptFile.getFileNameWithoutExtension(); }

    /** The description the script gave in OnStart. */
    juce::String getTypeName() override { return description; }

    /** The web address the script gave in OnStart (info.link). */
    const juce::String& getLink() const noexcept { return link; }

    juce::String getProgramName (int) override { return "default"; }

    //==============================================================================
    int getNumParameters() override { return (int) widgets.size(); }

    /** The widget's name (a text widget's text); empty without a binding or out of range. */
    juce::String getParameterName (int index) override;

    /** The number in the widget's global, as last mirrored; 0 when it holds anything else. Any
        thread; takes no lock. */
    double getParameter (int index) override;

    /** Sets the widget's global to the value, limited to a knob's or list's range (NaN is
        refused). A file widget's global keeps its path. */
    void setParameter (int index, double value) override;

    /** A file widget's choice: when the text is the path of an existing file ("~" or "/" first),
        the script's OnFileLoaded receives its lines; then the global is set to the text. */
    void setParameterText (int index, const juce::String& text) override;

    /** Every widget's name in order, empty names as they are. */
    void getParameterNames (juce::StringArray& names) override;

    int getParameterKind (int index) override;
    void getParameterRange (int index, double& minimum, double& maximum, double& step, bool& discrete) override;

    /** A file widget's path, a text widget's text, a list's chosen item, else the number. */
    juce::String getParameterText (int index) override;

    juce::String getParameterUnit (int) override { return {}; }

    /** The widgets in groups for `columns` columns (ScriptWidgetLayout). */
    void getParameterLayout (int columns, std::vector<int>& order) override;

    const Widget* getWidget (int index) const noexcept;

    /** "filename" and the script's path, then "parameters" and each named widget's name and value
        (a file widget as "#" and its name, with its path); widgets without a name are left out.
        Nothing (the block keeps what it holds) without a binding or a path. */
    void getState (juce::MemoryBlock& state) override;

    /** Reads a state getState() wrote: the path is not used (the machine keeps its script), and
        stored parameters of names the machine no longer has are skipped. A block that does not
        start so changes nothing. */
    void setState (const void* data, int sizeInBytes) override;

    /** The lines of the largest file a file widget hands to its script. */
    static constexpr juce::int64 maxLoadedFileBytes = 16 << 20;

    /** The catalogue entry of the script (makeMidiMachineDescription). */
    void fillPluginDescription (juce::PluginDescription& description) override;

    /** Closes the files that wait to be closed (LuaAPI::closeWaitingFiles()). Message thread. */
    void releaseRetired() override;

    /** An offline render does the script's work between blocks on the render thread and bounds
        its callbacks by instructions, and by processor time only past what they count
        (LuaAPI::setRenderingOffline()). Any thread. */
    void setRenderingOffline (bool offline) noexcept override;

    /** The script's first error of each kind during play, as `Script "NAME" (FILE), line N: MESSAGE`,
        and, once each, the first loss of events that waited for the script (`Script "NAME" (FILE): N `
        and lostEventsNotice), of its output's MIDI or note starts (getOutputLosses(), said on the
        console too) and what the bounds of its widgets cut (LuaAPI::getWidgetLimits()). Message
        thread. */
    bool popLogLine (juce::String& line) override;

    static constexpr const char* lostEventsNotice =
        "note or control events that waited for the script were lost: more waited than are kept. "
        "Later losses are not said.";

    /** Reads every widget's global into its mirror (the loader after OnStart; the parameter
        operations after their own accesses). Message thread; takes the script lock. */
    void refreshParameterMirrors();

    /** Note starts, note ends and control changes that waited for the script longer than the
        ring holds (DeferredEventRing: the script sees whole notes only). Any thread. */
    int getLostDeferredEvents() const noexcept { return deferred.getLost(); }

    /** What the machine's output could not carry: MIDI past the ceiling of a frame's MIDI, note
        starts past a full note list. Any thread. */
    const ScriptOutputLosses& getOutputLosses() const noexcept { return outputLosses; }

    /** How many events a block without the script keeps for the next one. */
    static constexpr int maxDeferredEvents = DeferredEventRing::capacity;

    /** Notes that waited and sound together for one block stop gathering once the output holds
        this many notes: the starts after them wait for the next block. */
    static constexpr int maxNotesGathered = TarvexFrame::maxNotes / 2;

    /** One block: the note events of the frame to the script (or through), then OnFrame with the
        machine's output notes, which then age by one frame. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    /** The rack's share of the block's time the script takes its turn of in live play
        (ScriptTimeShare), for the blocks until it is set again; null (a machine played alone): the
        whole share. Render thread: the player sets it before process(). */
    void shareBlockTime (ScriptTimeShare* share) noexcept { timeShare = share; }

    /** Whether the machine's script runs in blocks (it is neither switched off nor cut off): it
        takes a turn of the rack's share. Render thread. */
    bool runsScript() const noexcept { return api != nullptr && ! api->isSwitchedOff() && ! api->isCutOff(); }

    //==============================================================================
    /** OnNote, or else the note starts (addNoteWithStealing) or ends in the output. */
    void noteOn (int channel, int pitch, uint8_t velocity) override;

    /** OnAfterTouch; nothing else. */
    void notePressure (int channel, int pitch, int pressure) override;

    /** OnBend, or else the output note of the key gets pitch + deviation as its newest pitch. */
    void pitchBend (int channel, int pitch, double deviation) override;

    /** Control changes go to OnControl; what the script does not take is appended to the output
        frame's MIDI at sample position 0. */
    void midiMessage (const juce::MidiMessage& message) override;

    /** The header text and web address the script set in OnStart. */
    juce::String description, link;

    /** Milliseconds of frames processed so far, handed to every callback. Render thread. */
    double clock = 0.0;

private:
    /** Output notes of the key of a played note sound as it does: they take its brightness,
        loudness and harmonics, which OnFrame shows the script. */
    void followPlayedNotes (const TarvexFrame& played) noexcept;

    using DeferredEvent = DeferredEventRing::Event;

    /** An event of this block: to the script (or through) now, or kept when the script cannot
        take it or an earlier event of the block waits. */
    void receive (const DeferredEvent& event);

    /** To the script or through; false when the script could not take it just now. */
    bool handle (const DeferredEvent& event);
    bool handleNote (int channel, int pitch, uint8_t velocity);
    bool handleControl (int channel, int controller, int value);

    /** Hands the events that waited to the script first; those it cannot take wait on. */
    void replayDeferred();

    /** The script was switched off (LuaAPI::isSwitchedOff()): its output notes end and the notes
        held at the input sound instead, as the machine passes its input through from now on. */
    void passInputThrough (const TarvexFrame& input);

    /** Reads the widgets' globals into their mirrors. Caller holds the script lock. */
    void readMirrors (bool withPaths);

    /** A file widget's choice: OnFileLoaded with the file's lines, then the global. */
    void loadFileWidget (const Widget& widget, const juce::String& text);

    /** When a call of the script was cut off (a host cancelled its thread inside it), loads the
        script again (LuaAPI::renewIfCutOff()). Message thread. */
    void renewCutOffScript();

    /** LuaAPI::Listener: the script was loaded again; the widgets' values go back into its
        globals. */
    void scriptLoadedAgain() override;

    // LuaAPI::Listener: the script's widget requests (message thread).
    void sampleBankLoaded (int, bool) override {}
    void addText (const std::string& text, int group) override;
    void addKnob (const std::string& name, int group, double minimum, double maximum, double step) override;
    void addList (const std::string& name, int group, const std::vector<std::string>& items) override;
    void addFile (const std::string& name, int group) override;

    juce::File scriptFile, scriptsFolder;
    std::unique_ptr<LuaAPI> api;
    std::atomic<bool> renderingOffline { false };
    bool lostEventsSaid = false; // message thread
    juce::String renewalLine;    // message thread: what renewCutOffScript() has for the log
    bool ended = false;          // message thread: endScript() ran
    std::function<void (const juce::String&)> lastLines;
    std::vector<std::unique_ptr<Widget>> widgets; // changed under the script lock (message thread)

    ScriptOutputLosses outputLosses;

    // Render thread.
    int refusedPassedOn = 0; // note starts passed through that the full output refused
    DeferredEventRing deferred;
    bool deferring = false;      // this block's later events wait
    bool passingThrough = false; // the script is switched off, and its notes were ended
    ScriptTimeShare* timeShare = nullptr;
    KeyBits startedKeys; // input keys that started in this block

    JUCE_DECLARE_NON_COPYABLE (LuaMidiProcessor)
};
