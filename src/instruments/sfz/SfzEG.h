#pragma once

// The amplitude envelope of one SFZ voice: delay, attack, hold, decay, sustain and release
// segments, each a run of samples over which the level moves by a constant step (linear) or a
// constant factor (exponential), with the segment logic run only when a segment's countdown
// expires. Decay and release fall exponentially when exponentialDecay is set (every voice of the
// sampler sets it): to about -80 dB over the segment's time. A quick fade takes any level to
// silence in 10 ms.
//
// Threads: render thread (owned by its voice).

#include "instruments/sfz/SfzRegion.h"

namespace sfzero
{
class EG
{
public:
    enum Segment
    {
        delay,
        attack,
        hold,
        decay,
        sustain,
        release,
        done
    };

    virtual ~EG() = default;

    void setExponentialDecay (bool exponential) noexcept { exponentialDecay = exponential; }

    /** Starts a note: the region's envelope, each value moved by velocity (0..1) times its
        per-velocity amount. */
    void startNote (const EGParameters& envelope, float velocity, double rate, const EGParameters& velocityAmounts);

    void nextSegment();
    void startDecay();
    void startSustain();
    void startRelease();
    void fastRelease();

    /** One sample's step: the level moves and the next segment starts when this one ran out. */
    void step() noexcept
    {
        if (segmentIsExponential)
            level *= slope;
        else
            level += slope;

        if (--samplesUntilNextSegment < 0)
            nextSegment();
    }

    Segment getSegment() const noexcept { return segment; }
    bool isDone() const noexcept { return segment == done; }
    bool isReleasing() const noexcept { return segment == release; }
    float getLevel() const noexcept { return level; }
    const EGParameters& getParameters() const noexcept { return parameters; }

private:
    /** A time in seconds as a count of samples, held to 0 .. the largest count. */
    int countOf (double seconds) const noexcept;

    void startSegment (Segment newSegment, float newLevel, float newSlope, int count, bool exponential) noexcept;

    Segment segment = done;
    EGParameters parameters;
    double sampleRate = 44100.0;
    bool exponentialDecay = false;
    float level = 0.0f;
    float slope = 0.0f;
    int samplesUntilNextSegment = 0;
    bool segmentIsExponential = false;
};
} // namespace sfzero
