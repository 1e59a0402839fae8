#include "effects/ATKMonoDelay.h"

#include <algorithm>

namespace
{
/** How far below a whole number of samples a delay still counts as that number. */
constexpr double wholeSampleTolerance = 1.0 / 64.0;
} // namespace

struct ATKMonoDelay::Chain : public FilterChain
{
    explicit Chain (int sampleRate)
        : line ((int64_t) sampleRate + extraLineSamples)
    {
        line.setInputPort (0, &source, 0);
        sink.setInputPort (0, &line, 0);

        for (ATK::BaseFilter* filter : std::initializer_list<ATK::BaseFilter*> { &source, &line, &sink })
        {
            filter->setInputSamplingRate (sampleRate);
            filter->setOutputSamplingRate (sampleRate);
        }

        line.setBlend (1.0f);
        line.setLoopLimit (loopLimit);
        finishBuild();
    }

    ATK::UniversalFixedDelayLineFilter<float> line;
};

ATKMonoDelay::ATKMonoDelay (const Settings& s)
    : settings (s)
{
}

ATKMonoDelay::~ATKMonoDelay() = default;

void ATKMonoDelay::setup (int sampleRate)
{
    rate = std::max (1, sampleRate);
    chain = std::make_unique<Chain> (rate);
}

int64_t ATKMonoDelay::delayInSamples (float delayTime, int sampleRate) noexcept
{
    const int longest = std::max (1, sampleRate);

    if (! (delayTime > 0.0f)) // a NaN too
        return 1;

    // A knob value is stored as a float: 0.01 is 0.0099999998, which would make 479.99999 of 480
    // samples at 48 kHz. A product that close to the next whole number counts as it.
    const double samples = std::min ((double) delayTime * (double) longest + wholeSampleTolerance, (double) longest);
    return std::max<int64_t> (1, (int64_t) samples);
}

void ATKMonoDelay::process (const float* input, float* output, int numSamples)
{
    if (chain == nullptr)
    {
        std::copy (input, input + numSamples, output);
        return;
    }

    // Within the line's limits by construction: 1 <= delay <= rate < line length, |feedback| <= 1.
    auto& line = chain->line;
    line.setDelay (delayInSamples (settings.delayTime.load (std::memory_order_relaxed), rate));
    line.setFeedback (settings.feedback.load (std::memory_order_relaxed));
    line.setFeedforward (settings.slapback.load (std::memory_order_relaxed));

    chain->process (input, output, numSamples);
}

const ATK::UniversalFixedDelayLineFilter<float>* ATKMonoDelay::getLine() const noexcept
{
    return chain != nullptr ? &chain->line : nullptr;
}
