/*
 * Copies an envelope at setup and turns the filter's position into an amplitude level. Derived
 * filters call captureRelease() at the start of a block and then envelopeLevel() for each sample,
 * advancing position themselves. A release position of 0 means that the voice is still held.
 */
#include "instruments/voices/EnvelopedTarvexFilter.h"

#include <cmath>

EnvelopedTarvexFilter::EnvelopedTarvexFilter (TarvexFilterContext* filterContext)
    : TarvexFilter (filterContext)
{
    envelope.points.reserve ((size_t) reservedEnvelopePoints);
}

void EnvelopedTarvexFilter::setup (int newType, TarvexFilter*, float newFrequency, float newQuality, float newGain)
{
    TarvexFilter::setup (newType, nullptr, newFrequency, newQuality, newGain);

    const int id = (int) std::floor (newQuality + 0.5f);

    // Repeated setups under one id keep the copy already made; only another id or a reset() brings
    // a new lookup.
    if (envelopeCopied && id == envelopeId)
        return;

    envelopeId = id;
    envelopeCopied = true;

    const auto tables = context != nullptr ? context->getTables() : nullptr;
    const auto* stored = tables != nullptr ? tables->findEnvelope (id) : nullptr;

    if (stored == nullptr && context != nullptr)
        stored = &context->defaultEnvelope;

    if (stored != nullptr)
    {
        // Points beyond the reserved storage are left out rather than allocated for.
        const auto count = std::min (stored->points.size(), (size_t) reservedEnvelopePoints);
        envelope.points.assign (stored->points.begin(), stored->points.begin() + (std::ptrdiff_t) count);
        envelope.loop = stored->loop;
        envelope.loopLength = stored->loopLength;
    }
}

void EnvelopedTarvexFilter::reset() noexcept
{
    TarvexFilter::reset();
    releasePosition = 0;
    releaseLevel = 0.0f;
    envelopeId = -1;
    envelopeCopied = false;
}

void EnvelopedTarvexFilter::captureRelease (int voiceReleasePosition) noexcept
{
    // The test for 0 lets the release be captured once, so later blocks cannot restart the fade
    // from a new level.
    if (voiceReleasePosition > 0 && releasePosition == 0)
    {
        releaseLevel = envelope.heldLevelAt ((double) position / timeBase);
        releasePosition = voiceReleasePosition;
    }
}

float EnvelopedTarvexFilter::envelopeLevel() const noexcept
{
    if (releasePosition > 0)
    {
        // With a release of 0.5 s and a timeBase of 44100, fall is 22050 samples, so 11025 samples
        // after the release the level is half of releaseLevel. The final comparison turns negative
        // values into 0, and also the NaN that a release time of 0 gives at the release itself.
        const double fall = timeBase * (double) envelope.releaseSeconds();
        const auto level = releaseLevel * (float) (1.0 - (double) (position - releasePosition) / fall);
        return level > 0.0f ? level : 0.0f;
    }

    return envelope.heldLevelAt ((double) position / timeBase);
}
