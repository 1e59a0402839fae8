#include "effects/convolution/TwoStageFFTConvolver.h"

#include "model/SilentSamples.h"

#include <algorithm>

namespace Convolve
{
TwoStageFFTConvolver::~TwoStageFFTConvolver() = default;

void TwoStageFFTConvolver::reset()
{
    headBlockSize = tailBlockSize = 0;
    head.reset();
    nearTail.reset();
    nearTailOutput.resize (0);
    nearTailReady.resize (0);
    farTail.reset();
    farTailOutput.resize (0);
    farTailReady.resize (0);
    tailInput.resize (0);
    farTailJobInput.resize (0);
    tailInputFill = readyPos = 0;
    handOffsSinceLaunch = periodsToSkip = jobPeriodsToSkip = 0;
    missedTailPeriods = 0;
    resting = false;
}

bool TwoStageFFTConvolver::init (std::size_t headSize, std::size_t tailSize, const float* response, std::size_t length)
{
    reset();

    if (headSize == 0 || tailSize == 0)
        return false;

    length = trimmedLength (response, length);

    if (length == 0)
        return true;

    const auto h = std::max (headSize, minimumBlockSize);
    const auto t = std::max (tailSize, minimumBlockSize);
    headBlockSize = nextPowerOfTwo (std::min (h, t));
    tailBlockSize = nextPowerOfTwo (std::max (h, t));

    const auto H = headBlockSize;
    const auto T = tailBlockSize;

    head.init (H, response, std::min (length, T));

    if (length > T)
    {
        nearTail.init (H, response + T, std::min (length - T, T));
        nearTailOutput.resize (T);
        nearTailReady.resize (T);
    }

    if (length > 2 * T)
    {
        farTail.init (T, response + 2 * T, length - 2 * T);
        farTailOutput.resize (T);
        farTailReady.resize (T);
        farTailJobInput.resize (T);
    }

    if (! nearTailReady.isEmpty() || ! farTailReady.isEmpty())
        tailInput.resize (T);

    return true;
}

void TwoStageFFTConvolver::process (const float* input, float* output, std::size_t length) noexcept
{
    if (tailInput.isEmpty())
    {
        // The head alone: any call ends as a period would, and a quiet head's own process()
        // costs only a check.
        head.process (input, output, length);
        resting = head.isQuiet()
                  && mayRestAt ({ head, nearTail, farTail, tailInput, nearTailReady, farTailReady, periodsToSkip });
        return;
    }

    const auto H = headBlockSize;
    const auto T = tailBlockSize;
    const bool withNearTail = ! nearTailReady.isEmpty();
    const bool withFarTail = ! farTailReady.isEmpty();
    std::size_t done = 0;

    while (done < length)
    {
        if (resting)
        {
            if (SilentSamples::allZero (input + done, length - done))
            {
                std::fill (output + done, output + length, 0.0f);
                passRest (length - done);
                return;
            }

            resting = false;
        }

        // Pieces end where a head block ends, so the near tail runs on whole blocks. The head
        // goes first, piece by piece, so that output may be the input's own array.
        const auto chunk = std::min (length - done, H - tailInputFill % H);
        const float* x = input + done;
        float* y = output + done;

        std::copy (x, x + chunk, tailInput.data() + tailInputFill);
        head.process (x, y, chunk);

        if (withNearTail)
        {
            const float* ready = nearTailReady.data() + readyPos;
            for (std::size_t k = 0; k < chunk; ++k)
                y[k] += ready[k];
        }

        if (withFarTail)
        {
            const float* ready = farTailReady.data() + readyPos;
            for (std::size_t k = 0; k < chunk; ++k)
                y[k] += ready[k];
        }

        readyPos += chunk;
        tailInputFill += chunk;
        done += chunk;

        if (withNearTail && tailInputFill % H == 0)
        {
            // The head has just finished this very block: the near tail reuses its spectrum.
            const auto start = tailInputFill - H;

            if (const auto* spectrum = head.finishedBlockSpectrum())
                nearTail.processBlock (tailInput.data() + start, *spectrum, nearTailOutput.data() + start, H);
            else
                nearTail.process (tailInput.data() + start, nearTailOutput.data() + start, H);

            if (tailInputFill == T)
                nearTailReady.swap (nearTailOutput);
        }

        if (tailInputFill == T)
        {
            // The far tail's last job is collected first: the rest may begin only with no job
            // running and its result known.
            const bool noJobRuns = ! withFarTail || collectFarTail();

            if (noJobRuns
                && mayRestAt ({ head, nearTail, farTail, tailInput, nearTailReady, farTailReady, periodsToSkip }))
                beginRest();
            else if (noJobRuns && withFarTail)
                launchFarTailJob();

            tailInputFill = 0;
            readyPos = 0;
        }
    }
}

bool TwoStageFFTConvolver::collectFarTail() noexcept
{
    if (! awaitFarTail())
    {
        // Late: silence for the coming period, and this period's input skips the far tail.
        ++handOffsSinceLaunch;
        ++periodsToSkip;
        missedTailPeriods.fetch_add (1, std::memory_order_relaxed);
        farTailReady.clear();
        return false;
    }

    if (handOffsSinceLaunch == 0)
    {
        farTailReady.swap (farTailOutput);
    }
    else
    {
        // The job finished after its period was played: its output is stale.
        farTailReady.clear();
        handOffsSinceLaunch = 0;
    }

    return true;
}

void TwoStageFFTConvolver::launchFarTailJob() noexcept
{
    std::copy (tailInput.data(), tailInput.data() + tailBlockSize, farTailJobInput.data());
    jobPeriodsToSkip = periodsToSkip;
    periodsToSkip = 0;
    launchFarTail();
}

bool TwoStageFFTConvolver::mayRestAt (const PeriodEnd& end) const noexcept
{
    return mayRest (end);
}

void TwoStageFFTConvolver::beginRest() noexcept
{
    resting = true;

    // What the far tail's job would do with this silent period, done here: the quiet far tail
    // moves on by a block and its output, played the period after next, is silence.
    if (! farTailReady.isEmpty())
    {
        farTail.passSilence (tailBlockSize);
        farTailOutput.clear();
    }

    // Sound may come back in the middle of a period: the part of the period before it must be
    // the silence that was played, in the input the tails read (zero already: mayRest() saw this
    // period's input, and a resting call writes none) and in the near tail's output (still the
    // period just played).
    nearTailOutput.clear();
}

bool TwoStageFFTConvolver::restThrough (std::size_t length) noexcept
{
    if (! resting)
        return false;

    passRest (length);
    return true;
}

void TwoStageFFTConvolver::passRest (std::size_t length) noexcept
{
    // Every block that would have ended moves its convolver on, as the quiet convolvers and the
    // far tail's jobs would have done with silence.
    const auto H = headBlockSize;
    const auto T = tailBlockSize;
    head.passSilence (length);

    if (! nearTailReady.isEmpty())
        nearTail.passSilence ((tailInputFill % H + length) / H * H);

    if (! farTailReady.isEmpty())
        farTail.passSilence ((tailInputFill + length) / T * T);

    if (! tailInput.isEmpty())
    {
        tailInputFill = (tailInputFill + length) % T;
        readyPos = tailInputFill;
    }
}

void TwoStageFFTConvolver::launchFarTail()
{
    computeFarTail();
}

bool TwoStageFFTConvolver::awaitFarTail()
{
    return true;
}

void TwoStageFFTConvolver::computeFarTail() noexcept
{
    farTail.skipBlocks (jobPeriodsToSkip);
    farTail.process (farTailJobInput.data(), farTailOutput.data(), tailBlockSize);
}
} // namespace Convolve
