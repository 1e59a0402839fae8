#pragma once

// The audio processor inside the cabinet and reverb effects: it convolves a stereo block with an
// impulse response that the owning effect keeps (a juce::AudioBuffer at the response's own rate)
// and replaces the block with the fully wet result.
//
// prepareToPlay() takes up to two channels of the response (a mono response serves both),
// resamples them to the host's rate, works out one output gain (responses of more than unit
// energy at their own rate come down to unit energy; the resampling's change of level is undone
// with the ratio of the response's rate to the host's, so a response sounds as loud at every host
// rate) and builds one Convolver per output channel, with a head
// block of the host block size (at least 16, at most maxHeadPartition and no longer than the
// response needs) and a tail block of 8192 samples. A stereo response
// convolves the mono sum of the input, left response to the left output and right to the right.
// A mono response convolves the left input for the left output; the right output adds to that
// the convolution of the difference of the two channels, so each output follows its own input
// exactly, and an input whose two channels are the same costs one convolution (the second hears
// silence, which needs no transforms once it has played out). Silent input into convolvers that
// all rest (see ConvolverRest) costs a check that it is silent: the output is cleared. With no
// usable response, a host rate under 5000 Hz or no preparation, blocks come out silent.
//
// Threads: prepareToPlay(), releaseResources() and destruction on the message thread. Everything
// the render thread uses (convolvers, gain, channel plan, buffers of the prepared block size) is
// built there as one object and published through a RealtimeSwap, so a preparation may be made
// while the render thread plays the previous one; old convolvers, whose worker threads are
// joined as they go, are released on the message thread only. processBlock() on the render
// thread never allocates, locks or waits beyond its convolvers' tail wait limit (see Convolver);
// it processes any block length, in pieces of the prepared block size. Nothing may run
// processBlock() while the processor is destroyed.

#include "effects/convolution/Convolver.h"
#include "model/RealtimeSwap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class ConvolverProcessor : public juce::AudioProcessor
{
public:
    /** Tail block of the convolvers, samples. */
    static constexpr int tailBlockSize = 8192;

    /** The longest head block the convolvers are given, samples. A host prepares for its longest
        block but often calls with shorter ones, and every call that ends inside a head block
        repeats that block's transforms: a moderate head block keeps the repeats cheap whatever
        the calls, and longer calls simply run several head blocks. */
    static constexpr int maxHeadPartition = 512;

    /** Host rates below this get no convolution (silence), Hz. */
    static constexpr double minHostRate = 5000.0;

    /** The tail wait limit while playing live, as a share of the prepared block's duration. */
    static constexpr double liveTailWaitShare = 0.25;

    /** The tail wait limit of an offline render (isNonRealtime()), ms: exact output first. */
    static constexpr int offlineTailWaitMs = Convolver::offlineWaitLimitMs;

    /** Whether the host renders offline: the convolvers wait for their far-tail jobs up to
        offlineTailWaitMs then, and a fraction of a block live. Any thread, the render thread too;
        it takes effect at the next tail period. */
    void setNonRealtime (bool isNonRealtime) noexcept override;

    /** The longest the render thread waits for a late far-tail job now, ms; 0 without convolvers.
        Any thread. */
    int getTailWaitLimit() const;

    /** The response is read only by prepareToPlay() and must outlive the processor; its rate is
        the one given here for the processor's whole life. */
    ConvolverProcessor (const juce::AudioBuffer<float>* responseToUse, int responseSampleRate);
    ~ConvolverProcessor() override;

    //==============================================================================
    /** Builds and publishes everything a block needs for this rate and block size. Message thread. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    /** Withdraws the preparation (blocks come out silent until the next one). Message thread. */
    void releaseResources() override;

    /** Replaces the block with the wet signal. Render thread. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "Convolver"; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    bool canAddBus (bool) const override { return false; }
    bool canRemoveBus (bool) const override { return false; }
    bool silenceInProducesSilenceOut() const override { return true; }

    //==============================================================================
    // What the last prepareToPlay() chose. Message thread.

    /** The head block the host's block size calls for (the smallest power of two of at least
        the block, and at least Convolve::minimumBlockSize) and the tail block. */
    int getHeadSize() const noexcept { return headSize; }
    int getTailSize() const noexcept { return tailSize; }

    /** The head block the convolvers run: the head size, held to maxHeadPartition and to the
        response's own length (a head block longer than the response only transforms zeros). */
    int getHeadPartition() const noexcept { return headPartition; }

    /** 2 stereo response, 1 mono response, 0 no usable response. */
    int getResponseChannels() const noexcept { return responseChannels; }

    /** The gain applied to every convolver output. */
    float getOutputGain() const noexcept { return outputGain; }

    /** Convolvers built (0 to 2). */
    int getNumConvolvers() const;

    /** Tail periods whose far-tail job came late, over the current convolvers. Any thread. */
    int getMissedTailPeriods() const;

private:
    struct Preparation;

    /** The render thread's half of a preparation, or null when there is nothing to play. */
    juce::ReferenceCountedObjectPtr<Preparation> buildPreparation (double sampleRate, int blockSize);

    /** Converts one piece of at most the prepared block size. Render thread. */
    void processPiece (Preparation& prepared, juce::AudioBuffer<float>& buffer, int start, int length) noexcept;

    /** When the piece's input is silent and every convolver it would use rests: moves those on
        and gives true (the piece's output is silence). An input marked cleared (a buffer whose
        cleared flag is set) is known to be silent without a look at its samples. Render thread. */
    template <typename Convolves>
    static bool restThroughSilence (Preparation& prepared, const float* left, const float* right, int length,
                                    bool markedSilent, Convolves&& convolves) noexcept;

    const juce::AudioBuffer<float>* response; // not owned
    const int responseRate;

    // The offline mode every convolver follows (set by setNonRealtime()); it outlives them.
    std::atomic<bool> offline { false };

    RealtimeSwap<Preparation> current;

    // Message thread: the choices of the last preparation.
    int headSize = 0;
    int tailSize = 0;
    int headPartition = 0;
    float outputGain = 1.0f;
    int responseChannels = 0;

    JUCE_DECLARE_NON_COPYABLE (ConvolverProcessor)
};
