#pragma once

// A segment envelope: a list of (duration, level) points walked linearly from level 0, optionally
// looping. Every sampled sound and every enveloped voice filter carries one. Without loop the
// last point is the release segment: the level holds at the second-to-last point's level until
// the voice is released and then falls to 0 over the last point's duration.
//
// A value type. Building and copying allocate (the point list): message thread, or a copy into
// an envelope whose point storage is already large enough (assign()). heldLevelAt() and
// releaseSeconds() are pure and allocation-free: any thread.

#include <vector>

class BreakpointEnvelope
{
public:
    struct Point
    {
        float duration = 0.0f; // seconds from the previous point
        float level = 0.0f;
    };

    /** The release time taken when the last point's duration is not positive. */
    static constexpr float fallbackReleaseSeconds = 0.1f;

    /** The default envelope: (0.005, 1.0), (0.01, 0.5), (1.0, 0.3), (0.1, 0.0), no loop. */
    BreakpointEnvelope();

    /** An envelope with no points. */
    static BreakpointEnvelope withoutPoints();

    /** Appends a point; the loop length becomes the sum of all durations. */
    void addPoint (float duration, float level);

    /** Copies points, loop flag and loop length. Reuses this envelope's storage: allocates only
        when the other has more points than this one can hold. */
    void assign (const BreakpointEnvelope& other);

    /** The level of a held (not released) voice `seconds` after its start. */
    float heldLevelAt (double seconds) const noexcept;

    /** The release fall time: the last point's duration, or the fallback when not positive. */
    float releaseSeconds() const noexcept;

    float totalDuration() const noexcept;

    std::vector<Point> points;
    bool loop = false;
    float loopLength = 0.0f; // seconds
};
