/*
 * Passes the rack's program, parameter and state calls on to the engine's program table and drives
 * the engine once per block. Edits reach the sound only through the table: process() pulls the
 * changed values, has the engine derive its working values from them, and then plays the block's
 * MIDI. The key list carries over from block to block, since each frame is compared with the one
 * before.
 */
#include "instruments/engine/EngineSynth.h"

namespace
{
// Set aside up front, so that the key list need not grow on the render thread while a frame stays
// within it.
constexpr int reservedKeys = 4 * TarvexFrame::maxNotes;
} // namespace

EngineSynth::EngineSynth (const juce::String& synthName, const juce::String& synthTypeName,
                          std::unique_ptr<SynthEngine> synthEngine)
    : Synth (synthName, synthTypeName),
      engine (std::move (synthEngine)),
      parameterValues ((size_t) engine->getPrograms().getNumParameters(), 0.0f)
{
    sentKeys.reserve (reservedKeys);
    blockMidi.ensureSize (reservedMidiBytes);

    // The engine starts with its working values derived from program 0.
    engine->getPrograms().pullChanges (parameterValues.data(), true);
    engine->update (parameterValues.data());
}

EngineSynth::~EngineSynth() = default;

//==============================================================================
int EngineSynth::getNumPrograms()
{
    return engine->getPrograms().getNumPrograms();
}

juce::String EngineSynth::getProgramName (int index)
{
    return engine->getPrograms().getProgramName (index);
}

juce::String EngineSynth::getCurrentProgramName()
{
    return getProgramName (engine->getPrograms().getCurrentProgram());
}

void EngineSynth::setCurrentProgram (int index)
{
    engine->getPrograms().setCurrentProgram (index);
}

int EngineSynth::getNumParameters()
{
    return engine->getPrograms().getNumParameters();
}

juce::String EngineSynth::getParameterName (int index)
{
    if (index < 0 || index >= getNumParameters())
        return {};
    return engine->getParameterName (index);
}

double EngineSynth::getParameter (int index)
{
    return engine->getPrograms().getParameter (index);
}

void EngineSynth::setParameter (int index, double value)
{
    engine->getPrograms().setParameter (index, (float) value);
}

juce::String EngineSynth::getParameterText (int index)
{
    // Checked here so that the engine is asked only about indices it has. With JX10Engine, OSC
    // Tune at 0.5 reads "0 semi ".
    if (index < 0 || index >= getNumParameters())
        return {};
    return engine->getParameterDisplay (index, engine->getPrograms().getParameter (index)) + " "
           + engine->getParameterLabel (index);
}

void EngineSynth::getParameterLayout (int slots, std::vector<int>& layout)
{
    const auto order = engine->getParameterLayout (slots);
    // Appended, so entries already in the layout stay.
    layout.insert (layout.end(), order.begin(), order.end());
}

//==============================================================================
void EngineSynth::getState (juce::MemoryBlock& state)
{
    engine->getPrograms().appendState (state);
}

void EngineSynth::setState (const void* data, int sizeInBytes)
{
    engine->getPrograms().applyState (data, sizeInBytes);
}

//==============================================================================
void EngineSynth::prepare (int sampleRate, int blockSize)
{
    Synth::prepare (sampleRate, blockSize);
    blockMidi.ensureSize (reservedMidiBytes);
    // The rate goes in before update(), because an engine's working values can depend on it. The
    // pull is forced: the parameters may be unchanged while the rate is not.
    engine->prepare (sampleRate);
    engine->getPrograms().pullChanges (parameterValues.data(), true);
    engine->update (parameterValues.data());
}

void EngineSynth::process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto& notes = frame != nullptr ? *frame : emptyFrame;

    // toMidi() needs the keys of the block before, so they are replaced only afterwards; the other
    // way round, the frame would be compared with itself.
    TarvexFrame::toMidi (notes, sentKeys, blockMidi);
    TarvexFrame::collectNoteKeys (notes, sentKeys);

    // Before any sound, so that this block's notes already play with the new values.
    if (engine->getPrograms().pullChanges (parameterValues.data()))
        engine->update (parameterValues.data());

    if (buffer.getNumChannels() < 2)
    {
        // Nowhere to play: the notes still reach the engine, so that none hangs.
        const juce::MidiBuffer noMidi;
        // The scratch takes 64 samples at a time: 150 samples run as 64, 64 and 22. The MIDI goes
        // with the first run only, or its notes would be struck again in each.
        for (int done = 0; done < buffer.getNumSamples(); done += scratchSamples)
            engine->process (scratch[0], scratch[1], juce::jmin (scratchSamples, buffer.getNumSamples() - done),
                             done == 0 ? blockMidi : noMidi);
        buffer.clear();
        return;
    }

    // Silence is marked as such (the buffer's cleared flag), so that the slots after this one
    // can pass it on without looking at its samples.
    if (blockMidi.isEmpty() && engine->passSilence (buffer.getNumSamples()))
    {
        buffer.clear();
        return;
    }

    engine->process (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples(), blockMidi);

    for (int c = 2; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());
}
