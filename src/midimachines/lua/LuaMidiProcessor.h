#pragma once

// The MIDI machine whose behaviour is a user's Lua script. Each block it hands the script the
// incoming notes as events (OnNote for starts and ends, OnAfterTouch, OnBend, OnControl for
// control changes) and then its own output notes as a frame (OnFrame); the script decides what
// leaves the machine with Note, AfterTouch, Bend and Control. An event the script has no callback
// for passes through unchanged. The script runs in its own interpreter, owned through a LuaAPI;
// createLuaMidiProcessor (ScriptLoader.h) builds the machine and loads the script.
//
// The machine is named after its script file; its state holds "filename" and the script's path
// (and, once the script declares widgets, their values).
//
// Threads: process() and the note handlers run on the render thread; each call into the script
// takes the script lock for that call only, and the block's callbacks share one instruction
// budget. Notes a message-thread callback sends are applied at the start of the next block.
// State, names and the description are message-thread calls.

#include "midimachines/MidiProcessor.h"
#include "midimachines/lua/LuaAPI.h"

#include <memory>

class LuaMidiProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LuaMidiProcessor>;

    LuaMidiProcessor (const juce::File& scriptFile, const juce::File& scriptsFolder);

    /** Runs the script's OnEnd, then closes its interpreter. Message thread. */
    ~LuaMidiProcessor() override;

    /** Hands the machine its binding, which it owns from then on (the loader). */
    void setAPI (std::unique_ptr<LuaAPI> binding);
    LuaAPI* getAPI() const noexcept { return api.get(); }

    const juce::File& getScriptFile() const noexcept { return scriptFile; }
    const juce::File& getScriptsFolder() const noexcept { return scriptsFolder; }

    //==============================================================================
    /** The script file's name without its extension. */
    juce::String getName() override { return scriptFile.getFileNameWithoutExtension(); }

    /** The description the script gave in OnStart. */
    juce::String getTypeName() override { return description; }

    juce::String getProgramName (int) override { return "default"; }

    /** "filename" and the script's path, then the parameters by name; nothing (the block keeps
        what it holds) without a binding or a path. */
    void getState (juce::MemoryBlock& state) override;

    /** Reads a state getState() wrote: the path is not used (the machine keeps its script), and
        stored parameters of names the machine no longer has are skipped. A block that does not
        start so changes nothing. */
    void setState (const void* data, int sizeInBytes) override;

    /** The catalogue entry of the script (makeMidiMachineDescription). */
    void fillPluginDescription (juce::PluginDescription& description) override;

    /** One block: the note events of the frame to the script (or through), then OnFrame with the
        machine's output notes, which then age by one frame. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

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
    juce::File scriptFile, scriptsFolder;
    std::unique_ptr<LuaAPI> api;

    JUCE_DECLARE_NON_COPYABLE (LuaMidiProcessor)
};

/** The catalogue entry of a script: named after the file without its extension, format and
    category "MidiMachine", maker "Pelvanore", version "1.0", the file's full path as its
    identifier, modified 1 February 2015, 01:01 local time, uid 0, no instrument, no channels. */
void makeMidiMachineDescription (juce::PluginDescription& description, const juce::File& script);
