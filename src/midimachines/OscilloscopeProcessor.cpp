/*
 * Keeps a sliding window of audio and a read position that follows the pitch of the first note.
 * Each block shifts the window, moves the position back by the same number of samples and
 * publishes both together, so a reader never pairs a position with another block's samples. The
 * reader retries briefly and then gives up.
 */
#include "midimachines/OscilloscopeProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
constexpr int displayReadAttempts = 64;

/** Shifts the history left by n samples and appends them at its end. */
void pushSamples (std::array<float, OscilloscopeProcessor::historyLength>& history, const float* samples, int n)
{
    // Needs 0 < n < historyLength, which process checks. Source and target of the shift overlap,
    // hence memmove.
    const int kept = OscilloscopeProcessor::historyLength - n;
    std::memmove (history.data(), history.data() + n, (size_t) kept * sizeof (float));
    std::memcpy (history.data() + kept, samples, (size_t) n * sizeof (float));
}
} // namespace

OscilloscopeProcessor::OscilloscopeProcessor()
    : MidiProcessor (EditorKind::oscilloscope)
{
}

OscilloscopeProcessor::~OscilloscopeProcessor() = default;

void OscilloscopeProcessor::prepare (int rate, int blockSize)
{
    MidiProcessor::prepare (rate, blockSize);
    sampleRate.store (rate, std::memory_order_relaxed);
}

double OscilloscopeProcessor::periodFor (float pitch, int rate) noexcept
{
    // The 0 returned here makes advanceTrigger fall back to position 0 once the position runs off
    // the start.
    if (! std::isfinite (pitch) || rate <= 0)
        return 0.0;

    const auto midiPitch = juce::jlimit ((float) lowestMidiPitch, (float) highestMidiPitch, pitch);
    return (double) rate / TrackedNote::pitchToFrequency ((double) midiPitch);
}

double OscilloscopeProcessor::advanceTrigger (double position, int numSamples, double periodSamples) noexcept
{
    // Example: position 10, 512 samples and period 100 give -502; ceil(501.5 / 100) = 6 periods
    // bring it to 98.
    position -= numSamples;

    if (std::floor (position + 0.5) >= 0.0)
        return position;

    if (! (periodSamples > 0.0) || ! std::isfinite (periodSamples) || ! std::isfinite (position))
        return 0.0;

    // The fewest whole periods that bring the rounded position to 0 or above, in one step.
    position += std::ceil ((-0.5 - position) / periodSamples) * periodSamples;

    // Covers floating-point error in the division, which can leave the position just short of the
    // target.
    for (int fixUp = 0; fixUp < 2 && std::floor (position + 0.5) < 0.0; ++fixUp)
        position += periodSamples;

    return std::floor (position + 0.5) >= 0.0 ? position : 0.0;
}

void OscilloscopeProcessor::process (juce::AudioBuffer<float>& buffer, TarvexFrame* frame)
{
    MidiProcessor::process (buffer, frame);

    const int n = buffer.getNumSamples();

    if (n > 0 && n < historyLength)
    {
        if (buffer.getNumChannels() >= 1)
            pushSamples (firstHistory, buffer.getReadPointer (0), n);
        if (buffer.getNumChannels() >= 2)
            pushSamples (trace.history, buffer.getReadPointer (1), n);
    }

    // Without a note there is no period to follow, so the position stays where it is.
    if (frame != nullptr && ! frame->notes.empty())
        trace.triggerPosition =
            advanceTrigger (trace.triggerPosition, n, periodFor (frame->notes.front().currentPitch(), getSampleRate()));

    displayTrace.publish (trace);
}

bool OscilloscopeProcessor::readSamples (float* destination, int count)
{
    if (destination == nullptr || count <= 0)
        return true;

    for (int attempt = 0; attempt < displayReadAttempts; ++attempt)
    {
        const DisplaySnapshot<Trace>::ScopedRead reading (displayTrace, SnapshotWait::never);
        if (reading.holds())
        {
            const auto& shown = reading.getValue();
            const double start = std::floor (shown.triggerPosition + 0.5);
            // The comparison is strict: for 1024 samples the last accepted start is 3071. Outside
            // the range, destination keeps its old contents.
            if (start >= 0.0 && start + count < historyLength)
                std::copy_n (shown.history.begin() + (int) start, count, destination);

            return true;
        }

        // Gives the publishing thread a chance to finish; after the last attempt destination is
        // left untouched.
        std::this_thread::yield();
    }

    return true;
}
