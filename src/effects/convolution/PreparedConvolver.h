#pragma once

// The convolver processor an impulse-response effect owns between its prepare() and release():
// made over the effect's response on the first preparation (it keeps that response's rate for its
// life), prepared again only when the rate or block size changes, and run on stereo blocks.
//
// Threads: prepare() and release() on the message thread (a new preparation may be made while
// blocks run: the processor publishes it); process() on the render thread, where it allocates,
// locks and waits for nothing beyond its convolvers' tail wait limit; setRenderingOffline() on
// any thread.

#include "effects/convolution/ConvolverProcessor.h"

#include <atomic>
#include <memory>

class PreparedConvolver
{
public:
    /** Makes the processor over response (which must outlive it) when there is none, and prepares
        it for this rate and block size unless it is prepared so already. Nothing for a rate or
        size that is not positive. */
    void prepare (const juce::AudioBuffer<float>& response, int responseRate, int sampleRate, int blockSize);

    /** Releases and deletes the processor. */
    void release();

    /** Whether the host renders offline (ConvolverProcessor::setNonRealtime()), for the processor
        and every processor made later. Any thread, the render thread too. */
    void setRenderingOffline (bool offline) noexcept;

    /** Replaces the stereo block with the convolution; leaves it alone without a processor. */
    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        if (processor != nullptr)
            processor->processBlock (buffer, noMidi);
    }

    ConvolverProcessor* get() const noexcept { return processor.get(); }

private:
    std::unique_ptr<ConvolverProcessor> processor;
    std::atomic<bool> renderingOffline { false };
    int preparedRate = 0;
    int preparedBlock = 0;
    juce::MidiBuffer noMidi;
};
