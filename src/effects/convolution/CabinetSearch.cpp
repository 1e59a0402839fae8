#include "effects/convolution/CabinetSearch.h"

#include "analysis/STFT.h"
#include "analysis/WindowFunctions.h"
#include "effects/convolution/ImpulseSynthesis.h"
#include "model/WavChunkCheck.h"
#include "platform/RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

CabinetSearch::Profile CabinetSearch::profileOf (const juce::AudioBuffer<float>& response)
{
    std::array<float, profileSamples> samples {};

    if (response.getNumChannels() > 0)
        std::copy_n (response.getReadPointer (0), std::min (response.getNumSamples(), profileSamples), samples.begin());

    STFT analyser (profileSamples, profileSamples, (int32_t) WindowKind::rectangular, false);
    analyser.pushSamples (samples.data(), (uint32_t) samples.size(), 1.0f);

    Profile profile {};
    analyser.getMagnitudeSpectrum (profile.data(), profileSize - 1);
    profile.back() = 0.0f;
    normaliseProfile (profile);
    return profile;
}

void CabinetSearch::normaliseProfile (Profile& profile) noexcept
{
    float sum = 0.0f;
    for (auto value : profile)
        sum += std::abs (value);

    if (sum > 0.0f)
        for (auto& value : profile)
            value /= sum;
}

CabinetSearch::Profile CabinetSearch::referenceProfile (const juce::String& reference)
{
    if (reference.isNotEmpty() && reference.containsOnly ("0123456789"))
    {
        juce::AudioBuffer<float> response (1, profileSamples);
        synthesiseStandardCabinet ((uint64_t) reference.getLargeIntValue(), response);
        return profileOf (response);
    }

    const juce::File file (juce::File::isAbsolutePath (reference) ? juce::File (reference) : juce::File());

    if (reference.isEmpty() || ! isRegularFile (file))
        return {};

    // JUCE's WAV reader believes every chunk's header (model/WavChunkCheck.h).
    auto chunks = juce::Result::ok();
    auto stream = WavChunkCheck::prepare (file.createInputStream(), chunks);

    if (stream == nullptr || chunks.failed())
        return {};

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->numChannels == 0 || reader->lengthInSamples <= 0)
        return {};

    constexpr int readSamples = 4096;
    const int channels = (int) std::min (2u, reader->numChannels);
    juce::AudioBuffer<float> head (channels, readSamples);
    head.clear();
    reader->read (&head, 0, (int) std::min<juce::int64> (readSamples, reader->lengthInSamples), 0, true, channels > 1);
    return profileOf (head);
}

float CabinetSearch::distance (const Profile& candidate, const Profile& reference) noexcept
{
    float score = 0.0f;
    for (int k = 0; k < comparedBins; ++k)
    {
        const float difference = candidate[(size_t) k] - reference[(size_t) k];
        score += (float) (comparedBins - k) * difference * difference;
    }
    return score;
}

int64_t CabinetSearch::findNearest (const Profile& reference, double seconds)
{
    const std::atomic<bool> never { false };
    return findNearest (reference, seconds, never);
}

int64_t CabinetSearch::findNearest (const Profile& reference, double seconds, const std::atomic<bool>& stop)
{
    juce::AudioBuffer<float> candidate (1, profileSamples);
    juce::Random random;
    random.setSeedRandomly();

    float bestScore = 100000.0f;
    int64_t bestId = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    do
    {
        if (stop.load())
            break;

        for (int i = 0; i < candidatesPerBatch; ++i)
        {
            int64_t id = 0;
            while (id <= 0)
                id = random.nextInt64();

            synthesiseStandardCabinet ((uint64_t) id, candidate);
            const float score = distance (profileOf (candidate), reference);

            if (score < bestScore || bestId == 0)
            {
                bestScore = score;
                bestId = id;
            }
        }
    } while ((juce::Time::getMillisecondCounterHiRes() - start) * 0.001 < seconds);

    return bestId;
}

juce::Image CabinetSearch::imageOf (const juce::AudioBuffer<float>& response)
{
    const auto profile = profileOf (response);
    juce::Image image (juce::Image::ARGB, 128, 128, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);

    for (int y = 0; y < 128; ++y)
    {
        const float brightness = std::sqrt (30.0f * profile[(size_t) (127 - y)]);
        g.setColour (juce::Colour (0xff808080).withBrightness (std::min (1.0f, brightness)));
        g.fillRect (0, y, 128, 1);
    }

    return image;
}
