#pragma once

// The rack-module base of the built-in MIDI machines. A machine works on notes, not on audio: each
// block the player hands it the working frame, the machine turns that frame into note events
// (MidiTransformer), builds its result in its own output frame, and the player copies that frame
// on to the next stage. The base keeps the keys of the notes it saw in the previous block so that
// it can tell which notes ended, and passes the frame's MIDI and analysis data on but no notes.
//
// Threads: process() and the note handlers run on the render thread. Parameter, program and state
// calls come from the message thread while process() may run; a setter that must empty the output
// notes calls requestOutputNotesClear(), and the render thread empties them at the start of its
// next block. Nothing here locks, and steady-state processing does not allocate.

#include "midimachines/MidiTransformer.h"
#include "model/TarvexFrame.h"
#include "model/VSTHostProcessor.h"

#include <atomic>
#include <vector>

class MidiProcessor : public VSTHostProcessor,
                      public MidiTransformer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MidiProcessor>;

    /** The catalogue description shared by every MIDI machine. */
    static constexpr const char* formatName = "MidiMachine";
    static constexpr const char* makerName = "Pelvanore";
    static constexpr const char* machineVersion = "1.0";

    /** The machine's editor kind is fixed here, by each machine class. */
    explicit MidiProcessor (EditorKind kind);
    ~MidiProcessor() override;

    EditorKind getEditorKind() const override { return editorKind; }

    //==============================================================================
    juce::String getName() override { return "Abstract"; }
    juce::String getTypeName() override { return makerName; }

    int getNumPrograms() override { return 1; }
    juce::String getProgramName (int) override { return {}; }
    void setCurrentProgram (int) override {}

    int getNumParameters() override { return 0; }
    juce::String getParameterName (int) override { return {}; }
    double getParameter (int) override { return 0.0; }
    void setParameter (int, double) override {}

    void getState (juce::MemoryBlock&) override {}
    void setState (const void*, int) override {}

    int getNumInputChannels() override { return 0; }
    int getNumOutputChannels() override { return 0; }

    /** Name, descriptive name and file-or-identifier = getName() (the module factory finds the
        machine by it); format and category "MidiMachine"; manufacturer "Pelvanore"; version
        "1.0"; last modified 1 February 2015, 01:01 local time; uid 0; no instrument; no channels. */
    void fillPluginDescription (juce::PluginDescription& description) override;

    /** One block: applies a requested clear, finds the ended notes, remembers the input's keys,
        copies the frame data and delivers the frame to the note handlers. The buffer is not
        used. A null frame changes nothing. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    //==============================================================================
    using MidiTransformer::findEndedNotes;

    /** The keys of `previousNoteKeys` that have no note in the input or start again in it.
        The list lives in the machine and is rewritten by every call. */
    const std::vector<NoteKey>& findEndedNotes (const TarvexFrame& input);

    /** Copies into the output frame everything of the input but its notes: the analysis block,
        the MIDI buffer (into the output's own storage) with the count of messages dropped on its
        way, the MIDI output settings, the pitch limits, the frame duration and the input
        envelope. */
    void copyFrameData (const TarvexFrame& input) { copyFrameData (input, outputFrame); }
    static void copyFrameData (const TarvexFrame& input, TarvexFrame& output);

    /** Calls refresh (outputNote, inputNote) for every output note in order, with the input's
        note of the same key (channel 0 = any) or null when the input has none. */
    template <typename Refresh>
    void forEachOutputNote (const TarvexFrame& input, Refresh&& refresh)
    {
        for (auto& note : outputFrame.notes)
        {
            const int index = TarvexFrame::findNote (input.notes, note.channel, note.pitch);
            refresh (note, index < 0 ? nullptr : &input.notes[(size_t) index]);
        }
    }

    /** Message thread: asks the render thread to empty the output notes at the start of its next
        block. Lets a setter clear the machine without touching the list process() works on. */
    void requestOutputNotesClear() noexcept;

    //==============================================================================
    /** The machine's result, which the player copies on. Its notes persist from block to block. */
    TarvexFrame outputFrame;

    /** The keys of the input's notes at the previous block. */
    std::vector<NoteKey> previousNoteKeys;

protected:
    /** Render thread: empties the output notes when a clear was requested since the last block.
        Machines with a process() of their own call it first. */
    void applyRequestedOutputClear();

    /** Adds a note to the output (addNoteWithStealing) at age 0, for machines that refresh their
        output notes later in the same block: the refresh brings it to age 1, so the next stage
        sees it as new. True when the note was added. */
    bool addOutputNoteBeforeRefresh (int channel, int pitch, bool replace, float level);

    /** Copies the string index, brightness and loudness of an input note to its output note. */
    static void copyTimbre (TrackedNote& note, const TrackedNote& source) noexcept
    {
        note.stringIndex = source.stringIndex;
        note.brightness = source.brightness;
        note.loudness = source.loudness;
    }

    /** Storage of findEndedNotes(). */
    std::vector<NoteKey> endedNoteKeys;

private:
    const EditorKind editorKind;
    std::atomic<bool> outputClearRequested { false };

    JUCE_DECLARE_NON_COPYABLE (MidiProcessor)
};
