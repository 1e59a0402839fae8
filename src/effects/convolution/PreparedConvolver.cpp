#include "effects/convolution/PreparedConvolver.h"

void PreparedConvolver::prepare (const juce::AudioBuffer<float>& response, int responseRate, int sampleRate,
                                 int blockSize)
{
    if (sampleRate <= 0 || blockSize <= 0)
        return;

    if (processor != nullptr && preparedRate == sampleRate && preparedBlock == blockSize)
        return;

    if (processor == nullptr)
    {
        processor = std::make_unique<ConvolverProcessor> (&response, responseRate);
        processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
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
