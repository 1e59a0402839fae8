// The silence checks: which samples count as silence for each, at every place of a run whose
// stretches the checks go through, for runs shorter and longer than one stretch.

#include "model/SilentSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST (SilentSamples, EachCheckFindsOneSampleOfSoundWhereverItLies)
{
    const struct
    {
        const char* name;
        float sample;
        bool zero, positiveZero;
    } cases[] = {
        { "positive zero", 0.0f, true, true },
        { "negative zero", -0.0f, true, false },
        { "smallest normal", std::numeric_limits<float>::min(), false, false },
        { "quiet sound", -1.0e-9f, false, false },
        { "NaN", std::numeric_limits<float>::quiet_NaN(), false, false },
        { "infinity", std::numeric_limits<float>::infinity(), false, false },
    };

    for (const std::size_t length : { 1u, 7u, 63u, 64u, 65u, 128u, 1000u })
    {
        for (const auto& c : cases)
        {
            for (const std::size_t place : { (std::size_t) 0, length / 2, length - 1 })
            {
                SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (place) + " of "
                              + std::to_string (length));
                std::vector<float> samples (length, 0.0f);
                samples[place] = c.sample;

                EXPECT_EQ (SilentSamples::allZero (samples.data(), length), c.zero);
                EXPECT_EQ (SilentSamples::allPositiveZero (samples.data(), length), c.positiveZero);
            }
        }
    }

    // Every channel is looked at, and only its first `count` samples.
    std::vector<float> quiet (100, 0.0f), loud (100, 0.0f);
    loud[70] = 0.5f;
    const float* channels[] = { quiet.data(), loud.data() };
    EXPECT_FALSE (SilentSamples::allPositiveZero (channels, 2, 100));
    EXPECT_TRUE (SilentSamples::allPositiveZero (channels, 2, 70));
    EXPECT_TRUE (SilentSamples::allPositiveZero (channels, 1, 100));

    EXPECT_TRUE (SilentSamples::allZero (nullptr, 0)) << "no samples are silence";
    EXPECT_TRUE (SilentSamples::allPositiveZero (nullptr, 0));
}
