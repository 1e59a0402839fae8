/*
 * Plays a sampled sound at a chosen frequency through two read heads, one for each side. setup()
 * only stores the bank id and the values; the sound is looked up in processWave() when the voice
 * position is 0, and the heads are placed right after. Each block then works out the reading speed
 * anew, and each sample is read, the heads moved and the result scaled by gain ramp and envelope.
 * The sound and the heads last from block to block until reset() or a new start.
 */
#include "instruments/voices/SamplerTarvexFilter.h"

#include "instruments/samples/MonoSound.h"
#include "instruments/samples/StereoSound.h"
#include "model/TrackedNote.h"

#include <cmath>

SamplerTarvexFilter::SamplerTarvexFilter (TarvexFilterContext* filterContext)
    : EnvelopedTarvexFilter (filterContext)
{
    random.setSeedRandomly();
}

void SamplerTarvexFilter::setup (int newType, int bankId, float newFrequency, float newQuality, float newGain)
{
    // A setup in the middle of a voice changes the pitch from the next block on, but the sound
    // stays the one chosen at the start.
    EnvelopedTarvexFilter::setup (newType, nullptr, newFrequency, newQuality, newGain);
    sampleBankId = bankId;
}

void SamplerTarvexFilter::reset() noexcept
{
    EnvelopedTarvexFilter::reset();
    increment = 0.0;
    readPosition[0] = readPosition[1] = 0.0;
    sound = nullptr; // the context keeps the sound's table until no voice holds it: never the last one
    sampleBankId = 0;
}

int SamplerTarvexFilter::keyForFrequency (float f) noexcept
{
    // Written as a negated comparison so that NaN gives key 0 as well. For 440 Hz the formula
    // below gives 12 * log2 (64) - 3 = 69.
    if (! (f >= 1.0f))
        return 0;
    return (int) std::floor (12.0 * std::log2 ((double) f / 6.875) - 3.0 + 0.5);
}

void SamplerTarvexFilter::chooseSound() noexcept
{
    const auto tables = context != nullptr ? context->getTables() : nullptr;

    if (tables == nullptr)
        return;

    if (const auto* bank = tables->findSampleBank (sampleBankId))
        sound = bank->findSound (keyForFrequency (frequency), 127);
}

void SamplerTarvexFilter::startReadHeads() noexcept
{
    readPosition[0] = readPosition[1] = 0.0;

    if (sound == nullptr)
        return;

    const int length = sound->getNumSamples();

    // nextInt() needs a positive limit, hence the length test. Random starts are used only when
    // the loop spans the whole sound; otherwise both heads begin at 0 and the attack is heard.
    if (length > 0 && sound->loopStart == 0 && sound->loopEnd == length)
    {
        readPosition[0] = (double) random.nextInt (length);
        readPosition[1] = (double) random.nextInt (length);
    }
}

float SamplerTarvexFilter::readMono (const int16_t* samples, double at) const noexcept
{
    const int length = sound->getNumSamples();

    // The negated comparison also catches NaN, which must not reach the cast to int.
    if (! (at >= 0.0) || at >= (double) length)
        return 0.0f;

    const int i = (int) at;
    const double frac = at - (double) i;
    int next = i + 1;

    // At the last sample there is no right-hand neighbour. Without a whole loop the neighbour
    // counts as 0, so half a sample past the last one gives half its value.
    if (next >= length)
    {
        // Only a sound that loops as a whole runs on from its last sample into its first.
        if (sound->loopEnd < length)
            return (float) ((double) samples[i] * (1.0 - frac)) / MonoSound::sampleScale;
        next = 0;
    }

    return (float) ((double) samples[i] + ((double) samples[next] - (double) samples[i]) * frac)
           / MonoSound::sampleScale;
}

float SamplerTarvexFilter::readChannel (const float* samples, double at) const noexcept
{
    const int length = sound->getNumSamples();

    // Both samples of the pair must exist: with 100 samples, positions from 99 on give 0.
    if (! (at >= 0.0) || (double) length <= at + 1.0)
        return 0.0f;

    // In double precision: the difference of two extreme floats would overflow.
    const int i = (int) at;
    const double frac = at - (double) i;
    return (float) ((double) samples[i] + ((double) samples[i + 1] - (double) samples[i]) * frac);
}

bool SamplerTarvexFilter::processWave (int voicePosition, int voiceReleasePosition, juce::AudioBuffer<float>& buffer,
                                       float, float) noexcept
{
    // The voice's first block chooses the sound, once: a voice that found none stays silent.
    if (voicePosition == 0)
    {
        // The order matters, because startReadHeads() needs the length and loop of the sound just
        // chosen.
        chooseSound();
        startReadHeads();
    }

    captureRelease (voiceReleasePosition);

    const int n = buffer.getNumSamples();

    if (sound == nullptr)
        return true;

    const double recorded = sound->getRecordedFrequency();
    const int hostRate = context != nullptr ? context->getSampleRate() : TarvexFilterContext::defaultSampleRate;
    // Input samples per output sample: a 44100 Hz sound recorded at 220 Hz and played at 440 Hz on
    // a 48000 Hz host moves 1.8375 samples each time. Without a recorded frequency the heads stand
    // still.
    increment = recorded > 0.0 ? (double) frequency * sound->sampleRate / ((double) hostRate * recorded) : 0.0;

    const int16_t* mono = sound->getInt16Data();
    auto* stereoSound = dynamic_cast<StereoSound*> (sound.get());
    const auto* stereo = stereoSound != nullptr ? stereoSound->getBuffer() : nullptr;
    const bool twoChannels = stereo != nullptr && stereo->getNumChannels() >= 2;
    const int loopEnd = sound->loopEnd;
    const bool single = buffer.getNumChannels() == 1;
    float* left = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    if (left == nullptr)
        return true;

    for (int i = 0; i < n; ++i)
    {
        float l = 0.0f, r = 0.0f;

        // 16-bit data takes precedence and feeds both sides from one waveform; float data is used
        // only with two channels, one for each head. With neither, l and r stay 0.
        if (mono != nullptr)
        {
            l = readMono (mono, readPosition[0]);
            r = readMono (mono, readPosition[1]);
        }
        else if (twoChannels)
        {
            l = readChannel (stereo->getReadPointer (0), readPosition[0]);
            r = readChannel (stereo->getReadPointer (1), readPosition[1]);
        }

        for (auto& head : readPosition)
        {
            // Subtracting the loop end keeps the fraction, so with a loop end of 1000 a head at
            // 1000.4 goes on at 0.4 and the pitch does not jitter.
            head += increment;
            if (loopEnd > 0 && head >= (double) loopEnd)
                head -= (double) loopEnd;
        }

        const float scale = rampedGain (i, n) * envelopeLevel();

        if (single)
        {
            // One output channel gets the mean of both heads, so the level does not double.
            left[i] = (float) (((double) l + (double) r) * 0.5 * (double) scale);
        }
        else
        {
            left[i] = l * scale;
            right[i] = r * scale;
        }

        ++position;
    }

    previousGain = gain;
    return true;
}
