#pragma once

// Block processing shared by the rack modules (VSTHostProcessor) and the engine actors
// (TarvexActor): the actor operations the engine calls, the rack's process wrapper, state as a
// byte block, a picture of the module, and preparation.
//
// Threads: processWrapper(), processEngineBlock() and processActorBlock() run on the render thread
// (and prepare() when the wrapper prepares a module lazily); state, picture and the actors'
// prepareActor()/releaseActor() come from the message thread.

#include "model/Parameterized.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>

class TarvexFrame;

class Processor2 : public Parameterized
{
public:
    Processor2() = default;
    ~Processor2() override = default;

    //==============================================================================
    /** Engine actors only: prepares for a sample rate and block size. Does nothing here. */
    virtual void prepareActor (int sampleRate, int blockSize);

    /** Engine actors only: releases what prepareActor() set up. Calls release() here. */
    virtual void releaseActor();

    /** The engine's block call (input, output, MIDI in, the host's outgoing MIDI or null).
        Answers -1 here: only the engine handles it. */
    virtual int processEngineBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                    juce::MidiBuffer& midi, juce::MidiBuffer* midiOut);

    /** An actor's block call. Answers -1 here: only the player handles it. */
    virtual int processActorBlock (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                   juce::MidiBuffer& midi, juce::MidiBuffer* midiOut, int position, int sampleRate);

    //==============================================================================
    /** The rack's one processing entry: processes one block of `input` into `output`, with the
        frame of notes alongside. False when nothing was processed. Render thread. */
    virtual bool processWrapper (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int position,
                                 int sampleRate, TarvexFrame* frame) = 0;

    //==============================================================================
    /** Appends the module's state to the block (keeping what it already holds). */
    virtual void getState (juce::MemoryBlock& state) = 0;

    /** Applies a state block written by getState(). A block it cannot read is ignored. */
    virtual void setState (const void* data, int sizeInBytes) = 0;

    /** A picture the module draws of itself for its editor; a null image by default. */
    virtual juce::Image getImage();

    //==============================================================================
    /** Prepares for processing at a sample rate with blocks of up to blockSize samples and marks
        the processor prepared. Overrides call this base version (or set `prepared` themselves). */
    virtual void prepare (int sampleRate, int blockSize);

    /** Undoes prepare(); the next processed block prepares again. */
    virtual void release();

    /** True after prepare() and until release(). Atomic: the render thread prepares lazily while
        the message thread may release. */
    std::atomic<bool> prepared { false };

private:
    JUCE_DECLARE_NON_COPYABLE (Processor2)
};
