// The engine actor base: the answers an actor gives to the module queries.

#include "engine/TarvexActor.h"

#include <gtest/gtest.h>

// A bare actor put through the rack-module wrapper is refused: the call returns false, the output
// keeps its contents and the actor stays unprepared. The output is filled with 0.25 rather than
// zeros so that a wrapper that cleared it would be noticed too.
TEST (TarvexActor, IsNeverProcessedAsARackModule)
{
    TarvexActor::Ptr actor (new TarvexActor());
    juce::AudioBuffer<float> input (2, 32), output (2, 32);
    input.clear();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (output.getWritePointer (c), 0.25f, 32);

    EXPECT_FALSE (actor->processWrapper (input, output, 0, 48000, nullptr));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            ASSERT_EQ (output.getSample (c, i), 0.25f);
    EXPECT_FALSE (actor->prepared) << "the wrapper must not prepare an actor";
}

TEST (TarvexActor, AnswersTheModuleQueries)
{
    TarvexActor actor;
    EXPECT_EQ (actor.getName(), "actor");
    EXPECT_EQ (actor.getNumPrograms(), 1);
    EXPECT_EQ (actor.getProgramName (0), "default");
    EXPECT_EQ (actor.getNumParameters(), 0);
    // With no parameters even index 0 is out of range, and the base answers with an empty name and
    // 0.0 instead of failing.
    EXPECT_EQ (actor.getParameterName (0), "");
    EXPECT_EQ (actor.getParameter (0), 0.0);

    juce::StringArray names;
    actor.getParameterNames (names);
    EXPECT_TRUE (names.isEmpty());

    juce::MemoryBlock state;
    actor.getState (state);
    EXPECT_EQ (state.getSize(), 0u);

    juce::AudioBuffer<float> buffer (2, 8);
    juce::MidiBuffer midi;
    // Both block calls answer -1 from the base, here with one buffer as input and output and no
    // MIDI output.
    EXPECT_EQ (actor.processEngineBlock (buffer, buffer, midi, nullptr), -1);
    EXPECT_EQ (actor.processActorBlock (buffer, buffer, midi, nullptr, 0, 48000), -1);
}
