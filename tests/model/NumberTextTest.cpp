// Numbers as the program's files hold them: the shortest text that reads back as the same value,
// in plain decimals where a person would write them (a whole number with its point), for floats
// and doubles; every float read back through the patch tree's reader is the float written.

#include "model/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
/** A float as the patch tree reads a value back: the text as a number, narrowed to a float. */
float readBack (const juce::String& text)
{
    return (float) (double) juce::var (text);
}
} // namespace

TEST (NumberText, WritesTheShortestTextOfTheValue)
{
    const struct
    {
        float value;
        const char* text;
    } floats[] = {
        { 1.04f, "1.04" },
        { 0.4f, "0.4" },
        { 0.85f, "0.85" },
        { 0.54f, "0.54" },
        { 0.8f, "0.8" },
        { 0.15f, "0.15" },
        { 1.0f, "1.0" },
        { 20.0f, "20.0" },
        { 0.0f, "0.0" },
        { -0.25f, "-0.25" },
        { 250.0f, "250.0" },
        { 1.0f / 3.0f, "0.33333334" },
        { 0.0001f, "0.0001" },
        { 0.00001f, "1e-05" },
        { 1.0e20f, "1e+20" },
        { 16777216.0f, "16777216.0" },
        { 3.4028235e38f, "3.4028235e+38" },
    };

    for (const auto& c : floats)
        EXPECT_EQ (NumberText::shortest (c.value), c.text) << c.text;

    const struct
    {
        double value;
        const char* text;
    } doubles[] = {
        { 0.8, "0.8" },     { 0.1, "0.1" },   { 1.0, "1.0" },
        { 100.0, "100.0" }, { 0.01, "0.01" }, { 1.0 / 3.0, "0.3333333333333333" },
    };

    for (const auto& c : doubles)
        EXPECT_EQ (NumberText::shortest (c.value), c.text) << c.text;
}

TEST (NumberText, EveryFloatReadsBackAsTheFloatWritten)
{
    int checked = 0;
    const auto check = [&checked] (float value) {
        const auto text = NumberText::shortest (value);
        const auto back = readBack (text);
        ++checked;

        // Compared bit for bit: -0 and 0 are told apart as well.
        if (std::memcmp (&back, &value, sizeof (float)) != 0)
            ADD_FAILURE() << value << " written as " << text << " reads back as " << back;
    };

    // Every float of the controls' usual ranges near 0, 1 and 2, one after another.
    for (const float start : { 0.0f, 0.1f, 0.999f, 1.5f, 19.99f })
    {
        float value = start;

        for (int i = 0; i < 100000; ++i, value = std::nextafter (value, 100.0f))
            check (value);
    }

    // And floats from across the whole range, as bit patterns.
    std::mt19937 random (42);

    for (int i = 0; i < 300000; ++i)
    {
        const auto bits = (juce::uint32) random();
        float value;
        std::memcpy (&value, &bits, sizeof (float));

        if (std::isfinite (value))
            check (value);
    }

    EXPECT_GT (checked, 700000);

    for (const double value : { 0.8, 0.1, 1.0 / 3.0, 123456.789, 1.0e-9, std::numeric_limits<double>::max() })
        EXPECT_EQ (juce::String (NumberText::shortest (value)).getDoubleValue(), value);
}
