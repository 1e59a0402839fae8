/*
 * Evaluates a list of timed levels as straight segments. heldLevelAt() walks them from the start
 * on each call and keeps no playback state, while releaseSeconds() reads the last point separately
 * for the fall after release.
 */
#include "instruments/samples/BreakpointEnvelope.h"

#include <cmath>

BreakpointEnvelope::BreakpointEnvelope()
    : points { { 0.005f, 1.0f }, { 0.01f, 0.5f }, { 1.0f, 0.3f }, { 0.1f, 0.0f } }
{
}

BreakpointEnvelope BreakpointEnvelope::withoutPoints()
{
    BreakpointEnvelope envelope;
    envelope.points.clear();
    return envelope;
}

void BreakpointEnvelope::addPoint (float duration, float level)
{
    points.push_back ({ duration, level });
    loopLength = totalDuration();
}

void BreakpointEnvelope::assign (const BreakpointEnvelope& other)
{
    points.assign (other.points.begin(), other.points.end());
    loop = other.loop;
    loopLength = other.loopLength;
}

float BreakpointEnvelope::totalDuration() const noexcept
{
    float sum = 0.0f;
    for (const auto& point : points)
        sum += point.duration;
    return sum;
}

// With the default points, 0.01 s lies halfway through the second segment, so the level is about
// 1.0 + (0.5 - 1.0) * 0.5 = 0.75.
float BreakpointEnvelope::heldLevelAt (double seconds) const noexcept
{
    auto t = seconds;

    // A loop length that is not positive (or not a number) cannot be wrapped by: the walk then
    // ends at the last level.
    if (loop && loopLength > 0.0f)
        t = std::fmod (t, (double) loopLength);

    // Leaves out the release point unless looping, so a single unlooped point holds at level 0.
    const size_t walked = loop ? points.size() : (points.empty() ? 0 : points.size() - 1);
    double start = 0.0;
    float previous = 0.0f;

    for (size_t i = 0; i < walked; ++i)
    {
        const auto& point = points[i];
        const double end = start + (double) point.duration;

        if (end > t)
        {
            // Guards the division. From time 0 on, a zero-length point ends no later than t, so
            // the walk steps over it and takes its level.
            if (point.duration <= 0.0f)
                return point.level;
            return previous + (point.level - previous) * (float) ((t - start) / (double) point.duration);
        }

        previous = point.level;
        start = end;
    }

    return previous;
}

float BreakpointEnvelope::releaseSeconds() const noexcept
{
    // The negated test also sends a NaN duration to the fallback.
    if (points.empty() || ! (points.back().duration > 0.0f))
        return fallbackReleaseSeconds;
    return points.back().duration;
}
