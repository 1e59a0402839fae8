#pragma once

// Pieces for driving the player in tests: a recogniser that plays a script, an instrument with a
// chosen input source, a MIDI machine that passes its notes on and narrows the pitch range, a
// recorder that keeps what it is fed, and a rig that runs host blocks through a player.
// Everything the render thread touches is reserved up front, so a warmed-up rig allocates nothing.

#include "engine/TarvexPlayer.h"
#include "instruments/Synth.h"
#include "midimachines/MidiProcessor.h"
#include "support/NoteFixtures.h"

#include <functional>
#include <optional>
#include <vector>

namespace fixtures
{
/** A recogniser that answers block after block from a script: a step without notes (nullopt)
    completes no analysis frame, a step with notes writes them as the new frame. After the
    script it completes no more frames. Records what the player hands it. */
class ScriptedRecogniser : public RecognitionProcessor
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptedRecogniser>;
    using Step = std::optional<std::vector<TrackedNote>>;

    static constexpr double hopMs = 5.8;
    static constexpr size_t recordedSamples = 1 << 16;

    explicit ScriptedRecogniser (std::vector<Step> steps = {})
        : script (std::move (steps))
    {
        samplesSeen.reserve (recordedSamples);
        blockLengths.reserve (1024);
    }

    bool process (const float* samples, int numSamples, int, TarvexFrame& out) override
    {
        for (int i = 0; i < numSamples && samplesSeen.size() < recordedSamples; ++i)
            samplesSeen.push_back (samples[i]);
        if (blockLengths.size() < blockLengths.capacity())
            blockLengths.push_back (numSamples);

        limitsSeen = { out.lowestPitch, out.highestPitch };

        if (whileProcessing)
            whileProcessing();

        if (next >= script.size())
            return false;

        const auto& step = script[next++];
        if (! step.has_value())
            return false;

        out.notes = *step;
        out.analysis.hopDuration = hopMs;
        return true;
    }

    float getInputLevel() override { return 0.0f; }
    float getNoteLevel (int) override { return 0.0f; }
    void setNoiseGate (float) override {}
    float getPeakSalience() override { return 0.0f; }

    std::vector<Step> script;
    size_t next = 0;
    std::vector<float> samplesSeen;
    std::vector<int> blockLengths;
    std::pair<int, int> limitsSeen { -1, -1 };
    std::function<void()> whileProcessing;
};

/** An instrument that adds `mark` to whatever its input source put in its buffer. */
class EchoSynth : public Synth
{
public:
    explicit EchoSynth (int source, float markValue = 1.0f)
        : Synth ("Echo Synth", "Test Synth"),
          inputSource (source),
          mark (markValue)
    {
    }

    int getNumPrograms() override { return 1; }
    juce::String getProgramName (int) override { return "only"; }
    void setCurrentProgram (int) override {}
    int getNumParameters() override { return 0; }
    juce::String getParameterName (int) override { return {}; }
    double getParameter (int) override { return 0.0; }
    void setParameter (int, double) override {}
    void getState (juce::MemoryBlock&) override {}
    void setState (const void*, int) override {}
    int getInputSource() override { return inputSource; }

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override
    {
        notesSeen = frame != nullptr ? (int) frame->notes.size() : -1;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::add (buffer.getWritePointer (c), mark, buffer.getNumSamples());
    }

    const int inputSource;
    const float mark;
    int notesSeen = -1;
};

/** A MIDI machine that passes its input notes on unchanged and lowers the highest pitch. */
class PassingMachine : public MidiProcessor
{
public:
    explicit PassingMachine (uint8_t highest)
        : MidiProcessor (EditorKind::parameters),
          highestPitch (highest)
    {
    }

    juce::String getName() override { return "Passing"; }

    void process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame) override
    {
        MidiProcessor::process (buffer, frame);
        if (frame == nullptr)
            return;
        outputFrame.notes = frame->notes;
        outputFrame.highestPitch = highestPitch;
    }

    const uint8_t highestPitch;
};

/** A recorder that keeps the first sample of every channel it is fed and the positions. */
class KeepingRecorder : public TarvexPlayer::RecordingTarget
{
public:
    explicit KeepingRecorder (bool input)
        : recordsDryInput (input)
    {
        blocks.reserve (1024);
    }

    struct Block
    {
        int numChannels, numSamples, start, end;
        float firstLeft, firstRight;
    };

    bool recordsInput() override { return recordsDryInput; }

    void writeAudio (const float* const* channels, int numChannels, int numSamples, int start, int end,
                     const TarvexFrame&) override
    {
        if (blocks.size() < blocks.capacity())
            blocks.push_back (
                { numChannels, numSamples, start, end, channels[0][0], numChannels > 1 ? channels[1][0] : 0.0f });
    }

    const bool recordsDryInput;
    std::vector<Block> blocks;
};

//==============================================================================
/** A player with host buffers: fill `input` and `midiIn`, then run a block. */
struct PlayerRig
{
    static constexpr int longestBlock = 8192;

    explicit PlayerRig (int rate = 48000, int inputChannels = 1)
        : sampleRate (rate),
          input (inputChannels, longestBlock),
          output (2, longestBlock)
    {
        midiIn.ensureSize (4096);
        midiOut.ensureSize (4096);
        player->prepareActor (sampleRate, 512);
    }

    /** Sizes the buffers (without reallocating), fills the input with `value`, zeroes the output. */
    void setBlock (int numSamples, float value = 0.0f)
    {
        input.setSize (input.getNumChannels(), numSamples, false, false, true);
        output.setSize (2, numSamples, false, false, true);
        for (int c = 0; c < input.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (input.getWritePointer (c), value, numSamples);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::clear (output.getWritePointer (c), numSamples);
    }

    /** Runs the buffers as they are; the host MIDI is consumed. */
    void process()
    {
        player->processActorBlock (input, output, midiIn, &midiOut, position, sampleRate);
        position += input.getNumSamples();
        midiIn.clear();
    }

    /** Runs one block of a constant input and answers the MIDI sent to the host. */
    std::vector<std::vector<int>> block (int numSamples = 256, float value = 0.0f)
    {
        setBlock (numSamples, value);
        process();
        return bytesOf (midiOut);
    }

    void noteOn (int channel, int pitch, int velocity, int samplePosition = 0)
    {
        midiIn.addEvent (juce::MidiMessage::noteOn (channel, pitch, (juce::uint8) velocity), samplePosition);
    }

    void noteOff (int channel, int pitch, int samplePosition = 0)
    {
        midiIn.addEvent (juce::MidiMessage::noteOff (channel, pitch), samplePosition);
    }

    ScriptedRecogniser::Ptr installRecogniser (std::vector<ScriptedRecogniser::Step> steps)
    {
        ScriptedRecogniser::Ptr recogniser (new ScriptedRecogniser (std::move (steps)));
        player->setRecognitionProcessor (recogniser);
        return recogniser;
    }

    /** Lets the smoothers settle at their targets (silent blocks, no host MIDI). */
    void settle()
    {
        for (int k = 0; k < 20; ++k)
            block (512);
    }

    int sampleRate;
    int position = 0;
    TarvexPlayer::Ptr player { new TarvexPlayer() };
    juce::AudioBuffer<float> input, output;
    juce::MidiBuffer midiIn, midiOut;
};
} // namespace fixtures
