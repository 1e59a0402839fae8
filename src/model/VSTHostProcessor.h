#pragma once

// The base of every module that can sit in a rack slot: MIDI machines, instruments, effects,
// hosted plug-ins and the player's velocity stage. Adds to Processor2 the channel counts, the
// in-place block process with a TarvexFrame alongside, the plug-in description for the module
// catalogue, the module's own editor and the editor kind (EditorKind) that tells the editor
// registry which editor to build. Its processWrapper() adapts any caller's buffers to the channel
// counts the module declares, so the slot holders and the player call every module the same way.
//
// Threads: processWrapper(), process() and a lazily called prepare() run on the render thread;
// parameter, program, state and editor calls on the message thread. The base adds no locks.

#include "model/EditorKind.h"
#include "model/Processor2.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

/** The record a module-drawn editor exchanges with its module: the module writes up to
    `capacity` command bytes and their count. */
struct CustomEditorCommands
{
    static constexpr int capacity = 1000;

    int8_t bytes[capacity] {};
    int32_t length = 0;
};

class VSTHostProcessor : public Processor2
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VSTHostProcessor>;

    static constexpr int defaultPitchBendRange = 12; // semitones

    /** The layout value every built-in effect and the sampler give their editor (layoutValue). */
    static constexpr int builtInEditorLayoutValue = 12;

    /** 1 February 2015, 01:01:00 local time: the modification date every built-in module
        reports in its plug-in description. */
    static juce::Time builtInModuleTime() { return juce::Time (2015, 1, 1, 1, 1, 0, 0, true); }
    static constexpr int defaultEditorWidth = 8; // half layout units

    VSTHostProcessor() = default;
    ~VSTHostProcessor() override;

    //==============================================================================
    /** Adapts the caller's buffers to the module's channel counts, prepares the module on its
        first block (with the block's length), runs process() and fills every output channel:

        - input and output of different lengths: nothing happens and the answer is false;
        - an output with enough channels for the module is processed in place, after each of its
          channels received the input channel of the same number (else input channel 0, else
          silence); output channels beyond the module's outputs then repeat channel 0;
        - a smaller output is processed in an owned scratch buffer whose channel 0 (or the channel
          of the same number) is copied back.

        Allocates only when the scratch buffer is first needed or must hold more channels or
        samples than ever before; shorter blocks reuse its storage. Render thread. */
    bool processWrapper (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int position,
                         int sampleRate, TarvexFrame* frame) override;

    //==============================================================================
    virtual int getNumInputChannels() = 0;
    virtual int getNumOutputChannels() = 0;

    /** Processes one block in place: effects and instruments work on the buffer, MIDI machines
        on the frame (which may be null). Render thread. */
    virtual void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) = 0;

    /** Samples by which the module delays the audio it passes on, for the host to compensate: a
        hosted plug-in's own report. 0 by default: the built-in modules' output starts at their
        input's own sample (their filters smear a transient but add no delay). Message thread. */
    virtual int getLatencySamples() const;

    /** Copies `count` display samples into destination; false (nothing copied) by default. */
    virtual bool readSamples (float* destination, int count);

    //==============================================================================
    /** True when the module brings its own editor (createEditor()). False by default. */
    virtual bool hasEditor();

    /** A new editor component owned by the caller, or null. Null by default. */
    virtual std::unique_ptr<juce::Component> createEditor();

    /** Module-drawn editors: fill the record with the editor's widgets or its drawing.
        False (nothing written) by default. */
    virtual bool createCustomEditor (int editorNumber, CustomEditorCommands* commands);
    virtual bool paintCustomEditor (int editorNumber, CustomEditorCommands* commands);

    /** Width of a module-drawn editor of the given height, in half layout units. */
    virtual int getEditorWidth (int height);

    /** The editor the editor registry builds for the module, fixed by each module class;
        EditorKind::unassigned by default. */
    virtual EditorKind getEditorKind() const;

    /** Describes the module for the catalogue. */
    virtual void fillPluginDescription (juce::PluginDescription& description) = 0;

    //==============================================================================
    /** Destroys what the module replaced while a block could still hold it (an effect's previous
        processing chain, see RealtimeSwap) once no block holds it any more, so that nothing is
        ever freed on the render thread. The slot holder calls it from the engine's regular
        message-thread tick. Does nothing by default. Message thread. */
    virtual void releaseRetired();

    /** Why data the module names (a response file, say) could not be read; empty when all was
        read. The slot loader logs it. Message thread. */
    virtual juce::String getLoadError();

    /** Whether the host renders the instance the module plays in offline (a bounce, a
        freewheeling JACK), where exact output matters more than time: a module whose render
        thread waits for work of its own threads may wait longer then. The slot holder passes its
        instance's mode on. Does nothing by default. Any thread, the render thread too. */
    virtual void setRenderingOffline (bool offline) noexcept;

    /** Moves out a line the module has for the log (a script's error during play, say, which the
        render thread could not write); false when none waits. The engine takes them on its
        regular tick. Message thread. */
    virtual bool popLogLine (juce::String& line);

    //==============================================================================
    /** A second layout hint for the module's editor; every effect and the sampler set
        builtInEditorLayoutValue. */
    int layoutValue = 0;

    /** Pitch-bend range in semitones offered to the module: written by the slot holder when it
        takes the module and by the player's pitch-bend set-up. */
    int pitchBendRange = defaultPitchBendRange;

    /** Cleared whenever pitchBendRange is written. */
    bool pitchBendRangeFlag = false;

private:
    /** Used by processWrapper() when the caller's output has fewer channels than the module. */
    juce::AudioBuffer<float> scratch; // empty until a smaller output first needs it

    JUCE_DECLARE_NON_COPYABLE (VSTHostProcessor)
};
