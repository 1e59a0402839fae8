/*
 * Makes one convolver processor on the first preparation and keeps it through changes of rate or
 * block size until release(). The response and its rate are taken only while there is no
 * processor, so a new response needs release() before prepare().
 */
#include "effects/convolution/PreparedConvolver.h"

void PreparedConvolver::prepare (const juce::AudioBuffer<float>& response, int responseRate, int sampleRate,
                                 int blockSize)
{
    if (sampleRate <= 0 || blockSize <= 0)
        return;

    // Both values must match: a new block size at the same rate still prepares the processor
    // again.
    if (processor != nullptr && preparedRate == sampleRate && preparedBlock == blockSize)
        return;

    if (processor == nullptr)
    {
        auto made = std::make_unique<ConvolverProcessor> (&response, responseRate);
        made->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        made->setNonRealtime (renderingOffline.load());
        processor = std::move (made);

        // A mode set while the processor was made reaches it too.
        processor->setNonRealtime (renderingOffline.load());
    }

    processor->prepareToPlay (sampleRate, blockSize);
    preparedRate = sampleRate;
    preparedBlock = blockSize;
}

void PreparedConvolver::release()
{
    if (processor != nullptr)
    {
        processor->releaseResources();
        processor.reset();
    }

    preparedRate = preparedBlock = 0;
}

void PreparedConvolver::setRenderingOffline (bool offline) noexcept
{
    renderingOffline.store (offline);

    if (processor != nullptr)
        processor->setNonRealtime (offline);
}
