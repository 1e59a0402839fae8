#include "instruments/sfz/SfzVoice.h"

#include "instruments/sfz/SfzSound.h"

#include <algorithm>
#include <cmath>

namespace sfzero
{
namespace
{
constexpr int wheelCentre = 8192;
constexpr float globalGainDb = -1.0f;
constexpr float silentDb = -100.0f;
constexpr double maxPitchRatio = 1.0e9; // a ratio this large ends the note at the next sample
} // namespace

Voice::Voice()
{
    ampeg.setExponentialDecay (true);
}

Voice::~Voice() = default;

bool Voice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<Sound*> (sound) != nullptr;
}

void Voice::startNote (int note, float velocity, juce::SynthesiserSound* soundToPlay, int pitchWheel)
{
    auto* sound = dynamic_cast<Sound*> (soundToPlay);

    if (sound == nullptr)
    {
        clearNote();
        return;
    }

    // The velocity as the sampler has always read it: for a MIDI velocity n this is often n - 1.
    curVelocity = (int) ((double) velocity * 127.0);

    if (region == nullptr)
    {
        for (const auto& candidate : sound->getRegions())
        {
            if (candidate.matches (note, curVelocity, Region::attack))
            {
                region = &candidate;
                break;
            }
        }
    }

    const Sample* sample = region != nullptr ? region->sample : nullptr;

    if (sample == nullptr || sample->getBuffer() == nullptr || region->negative_end)
    {
        clearNote();
        return;
    }

    curMidiNote = note;
    curPitchWheel = pitchWheel;
    calcPitchRatio();

    // Gain: the region's volume, a fixed -1 dB and the velocity curve; then the pan law.
    float gain = 0.0f;
    if (curVelocity > 0)
    {
        const float db =
            region->volume + globalGainDb
            + (region->amp_veltrack / 100.0f) * (-20.0f * std::log10 (16129.0f / (float) (curVelocity * curVelocity)));
        gain = db > silentDb ? std::pow (10.0f, db / 20.0f) : 0.0f;
    }

    const float pan = (region->pan + 100.0f) / 200.0f;
    noteGainLeft = std::sqrt (1.0f - pan) * gain;
    noteGainRight = std::sqrt (pan) * gain;

    ampeg.startNote (region->ampeg, velocity, getSampleRate(), region->ampeg_veltrack);

    // The part of the sample to play, held to the sample's frames.
    const auto length = sample->getSampleLength();
    sampleEnd = region->end > 0 && region->end < length ? region->end + 1 : length;

    const auto offset = std::max<int64_t> (0, region->offset);
    if (offset >= sampleEnd)
    {
        clearNote();
        return;
    }
    sourceSamplePosition = (double) offset;

    int mode = region->loop_mode;
    if (mode == Region::sampleLoop)
        mode = sample->getLoopStart() < sample->getLoopEnd() ? Region::loopContinuous : Region::noLoop;

    loopStart = loopEnd = 0;
    if (mode != Region::noLoop && mode != Region::oneShot)
    {
        if (region->loop_start < region->loop_end)
        {
            loopStart = region->loop_start;
            loopEnd = region->loop_end;
        }
        else
        {
            loopStart = sample->getLoopStart();
            loopEnd = sample->getLoopEnd();
        }

        loopStart = std::max<int64_t> (0, loopStart);
        loopEnd = std::min (loopEnd, length - 1);
        if (loopStart >= loopEnd)
            loopStart = loopEnd = 0;
    }

    numLoops = 0;
}

void Voice::stopNote (float, bool allowTailOff)
{
    if (! allowTailOff || region == nullptr)
    {
        clearNote();
        return;
    }

    if (region->loop_mode == Region::oneShot)
        return;

    ampeg.startRelease();

    if (region->loop_mode == Region::loopSustain)
        loopEnd = loopStart;
}

void Voice::pitchWheelMoved (int value)
{
    if (region == nullptr)
        return;

    curPitchWheel = value;
    calcPitchRatio();
}

void Voice::calcPitchRatio()
{
    const double keyCentre = region->pitch_keycenter;
    double pitch =
        keyCentre
        + (curMidiNote + region->transpose + region->tune / 100.0 - keyCentre) * region->pitch_keytrack / 100.0;

    if (curPitchWheel != wheelCentre)
    {
        const double wheel = curPitchWheel * 2.0 / 16383.0 - 1.0;
        pitch += wheel > 0.0 ? wheel * region->bend_up / 100.0 : wheel * region->bend_down / -100.0;
    }

    const double ratio = std::exp2 ((pitch - keyCentre) / 12.0) * region->sample->getSampleRate() / getSampleRate();
    pitchRatio = std::isfinite (ratio) ? std::clamp (ratio, 0.0, maxPitchRatio) : maxPitchRatio;
}

void Voice::clearNote()
{
    region = nullptr;
    clearCurrentNote();
}

void Voice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (region == nullptr || buffer.getNumChannels() < 1)
        return;

    const auto& source = *region->sample->getBuffer();
    const float* inLeft = source.getReadPointer (0);
    const float* inRight = source.getNumChannels() > 1 ? source.getReadPointer (1) : inLeft;
    const int sourceFrames = source.getNumSamples();

    float* outLeft = buffer.getWritePointer (0, startSample);
    float* outRight = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    const bool looping = loopStart < loopEnd;
    const int loopFirst = (int) loopStart, loopLast = (int) loopEnd;
    const double wrapAt = (double) loopEnd + 1.0;
    const double loopLength = (double) (loopEnd + 1 - loopStart);
    const double end = (double) sampleEnd;
    const float gainLeft = noteGainLeft, gainRight = noteGainRight;
    double position = sourceSamplePosition;

    for (int n = 0; n < numSamples; ++n)
    {
        const int i = (int) position;
        const float a = (float) (position - i);
        int next = i + 1;
        if (looping && next > loopLast)
            next = loopFirst;
        if (next >= sourceFrames)
            next = i;

        const float left = inLeft[i] * (1.0f - a) + inLeft[next] * a;
        const float right = inRight[i] * (1.0f - a) + inRight[next] * a;
        const float level = ampeg.getLevel();

        if (outRight != nullptr)
        {
            outLeft[n] += gainLeft * level * left;
            outRight[n] += gainRight * level * right;
        }
        else
            outLeft[n] += (gainLeft * level * left + gainRight * level * right) * 0.5f;

        position += pitchRatio;

        if (looping && position >= wrapAt)
        {
            // Wrapped by the loop's length, the position keeps its fraction.
            position -= loopLength;
            if (position >= wrapAt)
                position = (double) loopStart + std::fmod (position - (double) loopStart, loopLength);
            ++numLoops;
        }

        ampeg.step();

        if (position >= end || ampeg.isDone())
        {
            clearNote();
            return;
        }
    }

    sourceSamplePosition = position;
}
} // namespace sfzero
