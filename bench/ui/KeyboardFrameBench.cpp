// What the on-screen keyboard costs per display frame: marking the keys of a frame of six notes
// (CorvMidiKeyboardComponent::showNotes(), which repaints only when the pressed notes' sum
// changes), against JUCE's MidiKeyboardState taking the same frame as note-offs of the previous
// notes and note-ons of the new ones, the way a keyboard driven through a state would (its queue
// of those events emptied each frame, as its consumer would). Frames
// alternate between two chords, so every frame changes the keys. Counters:
//   ns_per_frame        nanoseconds per frame
//   ratio_to_juce_state that figure divided by the baseline's (below 1: cheaper)

#include "ui/toolkit/CorvMidiKeyboardComponent.h"
#include "ui/toolkit/UiStyle.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

namespace
{
constexpr int framesPerRun = 10000;
constexpr std::array<int, 6> firstChord { 40, 47, 52, 56, 59, 64 };
constexpr std::array<int, 6> secondChord { 41, 48, 53, 57, 60, 65 };

TarvexFrame frameOf (const std::array<int, 6>& pitches)
{
    TarvexFrame frame;
    for (int pitch : pitches)
        frame.notes.push_back (TrackedNote::create (1, pitch, 0.5f));
    return frame;
}

/** Nanoseconds per frame of the baseline. */
double stateNanosecondsPerFrame()
{
    juce::MidiKeyboardState state;
    juce::MidiBuffer none;
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < framesPerRun; ++i)
    {
        const auto& off = (i % 2 == 0) ? secondChord : firstChord;
        const auto& on = (i % 2 == 0) ? firstChord : secondChord;
        for (int pitch : off)
            state.noteOff (1, pitch, 0.0f);
        for (int pitch : on)
            state.noteOn (1, pitch, 1.0f);
        state.processNextMidiBuffer (none, 0, 1, false); // lets go of the events the frame queued
        benchmark::DoNotOptimize (state);
    }

    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / framesPerRun;
}

void BM_KeyboardShowsSixNotes (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    UiStyle style;
    style.fillPalette();
    CorvMidiKeyboardComponent keyboard (style, CorvMidiKeyboardComponent::Orientation::horizontal);
    keyboard.setSize (600, 80);
    const auto first = frameOf (firstChord);
    const auto second = frameOf (secondChord);

    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < framesPerRun; ++i)
            benchmark::DoNotOptimize (keyboard.showNotes (i % 2 == 0 ? first : second));
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        nanoseconds = elapsed.count() / framesPerRun;
    }

    state.counters["ns_per_frame"] = nanoseconds;
    state.counters["ratio_to_juce_state"] = nanoseconds / stateNanosecondsPerFrame();
}
} // namespace

BENCHMARK (BM_KeyboardShowsSixNotes)->Unit (benchmark::kMillisecond);
