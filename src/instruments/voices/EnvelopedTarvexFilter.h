#pragma once

// The base of the voice filters that start a chain (the sampler and the guitar source): a filter
// without input that carries an amplitude envelope, copied from its context at setup under the id
// the quality names (rounded), and that fades out from the moment its voice is released.
//
// Envelope level, per output sample at t = position / 44100 s: while held, the envelope's held
// level (BreakpointEnvelope::heldLevelAt); once released, the level captured at the release
// falling linearly to 0 over the envelope's release time.
//
// Threads: as TarvexFilter. The envelope is copied into storage reserved at construction, and
// only when the id changes or the filter is new, so setup() does not allocate for envelopes of up
// to reservedEnvelopePoints points.

#include "instruments/voices/TarvexFilter.h"

class EnvelopedTarvexFilter : public TarvexFilter
{
public:
    static constexpr int reservedEnvelopePoints = 32;

    explicit EnvelopedTarvexFilter (TarvexFilterContext* context);

    /** Stores the values (no input); the envelope id is floor (quality + 0.5), the context's
        default envelope standing in for a missing id. */
    void setup (int type, TarvexFilter* ignoredInput, float frequency, float quality, float gain) override;

    void reset() noexcept override;

    /** The envelope level at the filter's position. */
    float envelopeLevel() const noexcept;

    const BreakpointEnvelope& getEnvelope() const noexcept { return envelope; }
    int getReleasePosition() const noexcept { return releasePosition; }
    float getReleaseLevel() const noexcept { return releaseLevel; }

protected:
    /** At a block's start: when the voice has been released and the filter has not yet seen it,
        the fade starts from the current held level. */
    void captureRelease (int voiceReleasePosition) noexcept;

    int releasePosition = 0;
    float releaseLevel = 0.0f;
    BreakpointEnvelope envelope;

private:
    int envelopeId = -1;
    bool envelopeCopied = false;
};
