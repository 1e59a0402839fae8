#include "effects/convolution/ConvolverRest.h"

#include "model/SilentSamples.h"

namespace Convolve
{
namespace
{
bool allZero (const Buffer<float>& samples) noexcept
{
    return SilentSamples::allZero (samples.data(), samples.size());
}
} // namespace

bool mayRest (const PeriodEnd& end) noexcept
{
    return end.periodsToSkip == 0 && end.head.isQuiet() && end.nearTail.isQuiet() && end.farTail.isQuiet()
           && allZero (end.periodInput) && allZero (end.nearTailReady) && allZero (end.farTailReady);
}
} // namespace Convolve
