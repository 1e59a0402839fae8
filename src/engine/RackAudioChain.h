#pragma once

// The player's audio road through the rack, one block at a time: the guitar chain (the dry input,
// held back by the sync delay while an instrument plays, through the stomp, amp, amp effect and
// cabinet slots, then the amp gain), the instrument chain (the instrument slot on the input its
// synth asks for, its effect slot, the instrument gain), their mix, the master effect, reverb
// cabinet and reverb slots, the tool slot, the master gain, the meters after each chain and the
// recorder's feed. It counts the samples it has rendered since the player last restarted it.
// Silence travels marked (a buffer's cleared flag) wherever the chain knows it: the gains, the mix
// and the meters pass a marked buffer on without touching its samples, and the slots see it
// marked, so a rack that rests costs little more than its checks.
//
// The chain belongs to a TarvexPlayer and works on the player's own things: its rack slots, its
// input copy, its recognition and machine frames, and the gains, sync delay and meters the player
// publishes.
//
// Threads: render() runs on the render thread, which alone touches the chain's buffers and delay
// line; they are sized at construction, so no block allocates. restart() runs while the host
// processes nothing. The gains, the sync delay and the meters are the player's atomics and
// smoothed gains, written and read as the player says.

#include "engine/PluginManager.h"
#include "model/RecordingTarget.h"
#include "model/TarvexFrame.h"

#include <array>
#include <atomic>

class TarvexPlayer;

class RackAudioChain
{
public:
    static constexpr int dryDelaySamples = 4096;
    static constexpr int rackChannels = 2; // the audio chain runs in stereo only

    /** All the references must outlive the chain; rackSlots points to the player's slots. */
    RackAudioChain (TarvexPlayer& player, PluginManager* rackSlots, juce::AudioBuffer<float>& inputCopy,
                    TarvexFrame& recognitionFrame, TarvexFrame& machineFrame);

    /** Renders one block of at most TarvexPlayer::maxBlockSamples samples into output (two
        channels of numSamples) and feeds the recorder, if any; leaves output untouched at a rate
        outside the player's bounds or for another shape. Render thread. */
    void render (juce::AudioBuffer<float>& output, int numSamples, int position, int sampleRate,
                 VSTHostProcessor* instrument, RecordingTarget* recordingTarget);

    /** Samples from an input sample to its own sound in the output, for the host to compensate:
        along the guitar chain while its sound is heard (the dry guitar's sync delay while an
        instrument plays, then what the chain's modules report), else along the instrument chain
        (what its modules report), then what the master effect, reverb cabinet and reverb
        report. Built-in modules add nothing (VSTHostProcessor::getLatencySamples()). Message
        thread. */
    int getLatencySamples (int sampleRate) const;

    /** Samples rendered since the last restart (render thread). */
    int getSamplePosition() const noexcept { return samplePosition; }

    /** Counts from 0 again. While the host processes nothing. */
    void restart() noexcept { samplePosition = 0; }

    /** destination := source (channels, samples and cleared flag) without reallocating storage
        that is large enough. */
    static void copyBuffer (const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>& destination,
                            int numSamples);

    /** A meter's next value: the block's level, or the meter's decayed previous value when that
        is higher. */
    static float decayedPeak (float level, const std::atomic<float>& peak) noexcept;

private:
    void runGuitarChain (juce::AudioBuffer<float>& output, int numSamples, int position, int sampleRate,
                         bool instrumentLoaded);
    void runInstrumentChain (juce::AudioBuffer<float>& output, int numSamples, int position, int sampleRate,
                             int inputSource);
    void mixChains (juce::AudioBuffer<float>& output, int numSamples);
    void mixSettled (juce::AudioBuffer<float>& output, int numSamples, float share);
    void feedRecorder (RecordingTarget& target, const juce::AudioBuffer<float>& output, int numSamples);
    int syncDelaySamples (int sampleRate) const noexcept;

    /** Whether a module the guitar chain runs for (stomp, amp, amp effect) is in its slot. */
    bool guitarChainLoaded() const noexcept;

    /** The input the instrument asks for (Synth::silenceInput for any module but a synth). */
    static int inputSourceOf (VSTHostProcessor* instrument) noexcept;

    TarvexPlayer& player;
    PluginManager* const rackSlots;
    juce::AudioBuffer<float>& inputCopy; // the instrument may hear it
    TarvexFrame& recognitionFrame;
    TarvexFrame& machineFrame;

    std::array<float, dryDelaySamples> dryDelayLine {};
    int dryDelayWriteIndex = 0;
    juce::AudioBuffer<float> silentInput;
    juce::AudioBuffer<float> guitarBuffer;
    juce::AudioBuffer<float> instrumentBuffer;
    int samplePosition = 0;

    JUCE_DECLARE_NON_COPYABLE (RackAudioChain)
};
