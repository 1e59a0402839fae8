#pragma once

// The "Arpeggiator" machine: for every note played, a short arpeggio of the diatonic chord the note
// forms in a chosen key and mode, two octaves above it, in sixteenth notes at a set tempo. The
// steps run once or repeat, and start with each note or follow a clock shared by all notes (the
// clock advances once per block). Arpeggio notes are on channel 1 and sound until their source
// note ends or the same pitch fires again. The frame's MIDI passes unchanged.
//
// Timing is counted in frames (blocks): a block longer than a step fires every step that falls in
// it, the cycle is at least one frame long, and a tempo of 0 or a frame without a duration fires
// nothing. Input notes outside MIDI and steps that would go above MIDI pitch 127 play nothing.
//
// Threads: process() runs on the render thread. Parameters and state come from the message
// thread; the settings are atomics read once at the start of a block.

#include "midimachines/MidiProcessor.h"

#include <array>
#include <atomic>
#include <cstdint>

class ArpeggiatorProcessor : public MidiProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ArpeggiatorProcessor>;

    enum Parameter
    {
        rootParameter,
        modeParameter,
        stepsParameter,
        tempoParameter,
        repeatParameter,
        masterClockParameter,
        numParameters
    };

    enum class ChordQuality
    {
        major,
        minor,
        diminished,
        augmented
    };

    static constexpr int numRoots = 12;
    static constexpr int numModes = 9;
    static constexpr int numDegrees = 7;
    static constexpr int maxSteps = 6;
    static constexpr int maxTempo = 200; // beats per minute
    static constexpr int defaultSteps = 4;
    static constexpr int defaultTempo = 120;
    static constexpr int arpeggioOffset = 24; // semitones above the played note
    static constexpr int arpeggioChannel = 1;
    static constexpr int olderStateBytes = 16;        // root, mode, steps and tempo only
    static constexpr int64_t maxFrameCount = 1 << 30; // frame counts are held below this

    /** Where the steps of one block fall, in frames. */
    struct Timing
    {
        bool running = false;     // false: no step fires (tempo 0, or no frame duration)
        int64_t periodFrames = 1; // one cycle of the steps, at least 1
        std::array<int64_t, maxSteps> stepFrames {};
        double frameMs = 0.0;
    };

    ArpeggiatorProcessor();
    ~ArpeggiatorProcessor() override;

    juce::String getName() override { return "Arpeggiator"; }

    int getNumParameters() override { return numParameters; }
    juce::String getParameterName (int index) override;
    double getParameter (int index) override;

    /** Applies the value (NaN is ignored, anything else held to 0..1). */
    void setParameter (int index, double value) override;

    void getParameterLayout (int slots, std::vector<int>& layout) override;
    void getParameterRange (int index, double& minimum, double& maximum, double& step, bool& discrete) override;
    juce::String getParameterText (int index) override;

    /** The six parameter floats (24 bytes). setState also reads the older 16-byte block (root,
        mode, steps, tempo), which turns "Repeat" and "Master clock" off; other sizes are ignored. */
    void getState (juce::MemoryBlock& state) override;
    void setState (const void* data, int sizeInBytes) override;

    /** One block: removes the arpeggio notes of ended notes, fires the steps due in this frame,
        refreshes every output note from itself and advances the clock. */
    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override;

    //==============================================================================
    /** The step timing for a number of steps, a tempo and a frame duration in ms. */
    static Timing timingFor (int steps, int tempo, double frameMs) noexcept;

    /** The scale degree (0..6) of a pitch in the key of `root` and `mode`, or -1 when the pitch
        is on no degree. */
    static int scaleDegree (int pitch, int root, int mode) noexcept;

    /** The quality of the chord on a degree of a mode. */
    static ChordQuality chordQuality (int mode, int degree) noexcept;

    /** Semitones above the played note of step `step` (0..5) of an arpeggio of that quality. */
    static int stepInterval (ChordQuality quality, int step) noexcept;

    /** The shared clock, in frames since its cycle started. Render thread. */
    int getClockCounter() const noexcept { return clockCounter; }

    /** The input pitch whose arpeggio last played this output pitch, 0 when none. Render thread. */
    int sourceOf (int outputPitch) const noexcept;

private:
    struct Settings
    {
        int root = 0, mode = 0, steps = defaultSteps, tempo = defaultTempo;
        bool repeat = true, masterClock = true;
    };

    Settings loadSettings() const noexcept;
    int64_t phaseOf (const TrackedNote& note, const Settings& settings, const Timing& timing) const noexcept;
    void releaseArpeggiosOf (const std::vector<NoteKey>& ended);
    void fireSteps (const TrackedNote& note, const Settings& settings, const Timing& timing);

    std::atomic<int> root { 0 };
    std::atomic<int> mode { 0 };
    std::atomic<int> steps { defaultSteps };
    std::atomic<int> tempo { defaultTempo };
    std::atomic<bool> repeat { true };
    std::atomic<bool> masterClock { true };

    std::array<int, 128> sourcePitch {};
    int clockCounter = 0;

    JUCE_DECLARE_NON_COPYABLE (ArpeggiatorProcessor)
};
