#include "model/TrackedNote.h"

#include <cmath>

namespace
{
constexpr double referenceFrequencyHz = 6.875; // frequency of MIDI pitch -3
constexpr float meanPitchWindowMs = 50.0f;
constexpr float bendWindowMs = 20.0f;
constexpr float bendThresholdSemitones = 0.33f;
constexpr int lowestBendTrackedPitch = 46;

/** Number of frames covering `windowMs`, rounded, kept within the history length. */
int framesInWindow (float windowMs, float frameDurationMs) noexcept
{
    const float frames = std::floor (windowMs / frameDurationMs + 0.5f);
    if (! (frames >= 1.0f))
        return 1;
    return frames >= (float) NoteHistory::length ? NoteHistory::length : (int) frames;
}
} // namespace

float NoteHistory::meanOfNewest (int count) const noexcept
{
    count = juce::jlimit (1, length, count);
    float sum = 0.0f;
    for (int k = 0; k < count; ++k)
        sum += back (k);
    return sum / (float) count;
}

double TrackedNote::pitchToFrequency (double p) noexcept
{
    return referenceFrequencyHz * std::pow (2.0, (p + 3.0) / 12.0);
}

double TrackedNote::frequencyToPitch (double f) noexcept
{
    return 12.0 * std::log2 (f / referenceFrequencyHz) - 3.0;
}

TrackedNote TrackedNote::create (int channelNumber, int pitchNumber, float level)
{
    TrackedNote note;
    note.frames = 1;
    note.channel = channelNumber;
    note.pitch = pitchNumber;
    note.meanPitch = (float) pitchNumber;

    for (int i = 0; i < primedHistoryEntries; ++i)
    {
        note.pitchHistory.push ((float) pitchNumber);
        note.levelHistory.push (level);
        note.scoreHistory.push (0.0f);
    }

    return note;
}

void TrackedNote::updateLevel (float pitchValue, float levelValue, float frameDurationMs)
{
    pitchHistory.push (pitchValue);
    levelHistory.push (levelValue);

    // A duration that is zero, negative or not finite carries no timing: only push and age.
    if (frameDurationMs > 0.0f && std::isfinite (frameDurationMs))
    {
        // Short frames ask for more entries than the ring holds values: a new note has 16 primed
        // entries plus one per update, and the rest of the ring is empty.
        const int filledEntries = juce::jmin (NoteHistory::length, primedHistoryEntries + juce::jmax (0, frames));
        const int meanFrames = framesInWindow (meanPitchWindowMs, frameDurationMs);

        if (frames <= meanFrames)
        {
            meanPitch = pitchHistory.meanOfNewest (juce::jmin (meanFrames, filledEntries));
        }
        else if (pitch >= lowestBendTrackedPitch)
        {
            const int bendFrames = juce::jmin (framesInWindow (bendWindowMs, frameDurationMs), filledEntries);
            if (std::abs (pitchHistory.meanOfNewest (bendFrames) - meanPitch) > bendThresholdSemitones)
                bent = 1;
        }
    }

    ++frames;
}

int levelToVelocity (float level) noexcept
{
    const float rounded = std::floor (level + 0.5f);
    if (! (rounded < 128.0f))
        return rounded != rounded ? 1 : 127; // NaN gives the softest note
    if (rounded <= 0.0f)
        return 1;
    return (int) rounded;
}

int TrackedNote::velocity() const noexcept
{
    return levelToVelocity (levelHistory.latest());
}
