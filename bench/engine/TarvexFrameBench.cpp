// Cost of the per-block frame work on the render thread: copies and the MIDI conversion.

#include "model/TarvexFrame.h"

#include <benchmark/benchmark.h>

namespace
{
TarvexFrame frameWithNotes (int count)
{
    TarvexFrame frame;
    for (int i = 0; i < count; ++i)
    {
        // Pitches rise by semitones from 40, so no two notes share one; the largest count
        // registered below, 32, ends at 71, inside MIDI's 0 to 127.
        auto note = TrackedNote::create (1, 40 + i, 100.0f);
        // Cycles 1, 2, 3, 1 and so on, so a frame of three or more notes mixes different ages.
        note.frames = 1 + (i % 3);
        frame.notes.push_back (note);
    }
    frame.pitchBendRange = 2;
    frame.afterTouch = true;
    return frame;
}

void frameCopy (benchmark::State& state)
{
    const auto source = frameWithNotes ((int) state.range (0));
    TarvexFrame destination;
    for (auto _ : state)
    {
        destination.copyFrom (source);
        benchmark::DoNotOptimize (destination.notes.data());
    }
}

void frameToMidi (benchmark::State& state)
{
    const auto frame = frameWithNotes ((int) state.range (0));
    std::vector<NoteKey> previous;
    previous.reserve (TarvexFrame::maxNotes);
    // Filled from the same frame before timing starts, so the first conversion already gets this
    // frame's own keys as the previous ones, not an empty list.
    TarvexFrame::collectNoteKeys (frame, previous);
    juce::MidiBuffer out;
    for (auto _ : state)
    {
        TarvexFrame::toMidi (frame, previous, out);
        benchmark::DoNotOptimize (out.data.getRawDataPointer());
    }
}
} // namespace

BENCHMARK (frameCopy)->Arg (1)->Arg (6)->Arg (32);
BENCHMARK (frameToMidi)->Arg (1)->Arg (6)->Arg (32);
