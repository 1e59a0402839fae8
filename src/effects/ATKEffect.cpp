/*
 * Runs a block through the left and right filter units piece by piece and mixes their output into
 * the same buffer, and saves and restores the parameters as a flat run of floats. Units reach the
 * render path only as a complete set: prepare() leads to buildUnits(), which fills a set and hands
 * it to publishUnits(), and processUnits() then picks up whichever set is current.
 */
#include "effects/ATKEffect.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int bytesPerValue = (int) sizeof (float);

float readFloat (const void* data, int index) noexcept
{
    float value;
    // Copied bytewise because a state block need not be aligned for floats; index counts floats,
    // so index 1 starts at byte 4.
    std::memcpy (&value, static_cast<const char*> (data) + index * bytesPerValue, sizeof (value));
    return value;
}

void appendFloat (juce::MemoryBlock& block, float value)
{
    block.append (&value, sizeof (value));
}
} // namespace

ATKMonoUnit* ATKEffect::UnitSet::getUnit (int index) const noexcept
{
    return index >= 0 && index < (int) units.size() ? units[(size_t) index].get() : nullptr;
}

//==============================================================================
ATKEffect::ATKEffect (const juce::String& effectName, const juce::String& effectTypeName)
    : Effect (effectName, effectTypeName)
{
}

ATKEffect::~ATKEffect() = default;

//==============================================================================
void ATKEffect::getState (juce::MemoryBlock& state)
{
    appendFloat (state, (float) getStateVersion());

    const int numParameters = getNumParameters();

    for (int i = 0; i < numParameters; ++i)
        appendFloat (state, (float) getParameter (i));
}

void ATKEffect::setState (const void* data, int sizeInBytes)
{
    // Guarantees that the version float can be read; the exact size is checked below, for example
    // 16 bytes for 3 parameters.
    if (data == nullptr || sizeInBytes < bytesPerValue + 1)
        return;

    const int numParameters = getNumParameters();

    if (numParameters < 1 || sizeInBytes - bytesPerValue != bytesPerValue * numParameters)
        return;

    // Compared as doubles, so that a NaN or huge version is simply a mismatch.
    if (std::floor ((double) readFloat (data, 0) + 0.5) != (double) getStateVersion())
        return;

    // All checks have passed by now, so a rejected block never leaves the parameters half applied.
    for (int i = 0; i < numParameters; ++i)
        setParameter (i, (double) readFloat (data, i + 1));
}

void ATKEffect::prepare (int newSampleRate, int blockSize)
{
    Effect::prepare (newSampleRate, blockSize);
    // Stored here as well because buildUnits() is virtual, and an override need not store the rate
    // itself.
    sampleRate = newSampleRate;
    buildUnits (newSampleRate);
}

void ATKEffect::buildUnits (int newSampleRate)
{
    sampleRate = newSampleRate;

    UnitSet::Ptr set (new UnitSet());
    // A negative count becomes an empty set, for which getUnit() returns null at every place.
    set->units.resize ((size_t) juce::jmax (0, getNumUnits()));

    for (int i = 0; i < (int) set->units.size(); ++i)
    {
        auto unit = makeUnit (i);

        // Set up before the set is published, so that a block never meets a unit without its rate.
        // A null unit keeps its place empty.
        if (unit != nullptr)
            unit->setup (newSampleRate);

        set->units[(size_t) i] = std::move (unit);
    }

    publishUnits (set);
}

std::unique_ptr<ATKMonoUnit> ATKEffect::makeUnit (int)
{
    // With no units at all, processUnits() adds only silence and the dry signal remains.
    return nullptr;
}

int ATKEffect::getNumUnits() const
{
    return 2;
}

void ATKEffect::publishUnits (UnitSet::Ptr set)
{
    unitSet.set (std::move (set));
}

void ATKEffect::releaseRetired()
{
    unitSet.releasePending();
}

//==============================================================================
void ATKEffect::processUnits (juce::AudioBuffer<float>& buffer, float dry, float wet)
{
    constexpr int maxPiece = ATKMonoUnit::maxBlockSamples;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // The block's own reference: a set replaced meanwhile lives until the block is over.
    const auto set = unitSet.get();
    auto* leftUnit = set != nullptr ? set->getUnit (UnitSet::leftUnit) : nullptr;
    auto* rightUnit = set != nullptr ? set->getUnit (UnitSet::rightUnit) : nullptr;

    float left[maxPiece];
    float right[maxPiece];

    for (int start = 0; start < numSamples; start += maxPiece)
    {
        const int n = juce::jmin (maxPiece, numSamples - start);

        // Cleared first so that a missing unit or input channel contributes silence instead of
        // stale stack contents.
        juce::FloatVectorOperations::clear (left, n);
        juce::FloatVectorOperations::clear (right, n);

        // Both units must read their input before the gain and the mix below overwrite this piece
        // of the buffer.
        if (leftUnit != nullptr && numChannels > 0)
            leftUnit->process (buffer.getReadPointer (0, start), left, n);

        // Tests the unit, not the channel count: a right unit on a mono buffer is simply not run.
        if (rightUnit == nullptr)
            juce::FloatVectorOperations::copy (right, left, n);
        else if (numChannels > 1)
            rightUnit->process (buffer.getReadPointer (1, start), right, n);

        if (dry != 1.0f)
            buffer.applyGain (start, n, dry); // clears when dry is 0; a cleared buffer stays as it is

        if (wet != 0.0f && numChannels > 0)
        {
            buffer.addFrom (0, start, left, n, wet); // a cleared buffer is written, not added to

            if (numChannels > 1)
                buffer.addFrom (1, start, right, n, wet);
        }

        // Has to follow the mix, since it copies the finished channel 0 over whatever these
        // channels held.
        for (int c = 2; c < numChannels; ++c)
            buffer.copyFrom (c, start, buffer, 0, start, n);
    }
}
