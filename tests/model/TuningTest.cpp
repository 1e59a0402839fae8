// The tuning record's lowest open string, as the velocity curve reads it.

#include "model/Tuning.h"

#include <gtest/gtest.h>

TEST (Tuning, DefaultIsSixStringGuitar)
{
    const Tuning tuning;
    EXPECT_EQ (tuning.stringCount, 6);
    EXPECT_EQ (tuning.pitches[0], 40);
    EXPECT_EQ (tuning.pitches[6], 69);
    EXPECT_EQ (tuning.capo, 0);
}

TEST (Tuning, LowestOpenPitch)
{
    auto make = [] (int count, std::initializer_list<int> pitches, int capo) {
        Tuning t;
        t.stringCount = (uint8_t) count;
        int i = 0;
        for (int p : pitches)
            t.pitches[i++] = (uint8_t) p;
        t.capo = (int8_t) capo;
        return t;
    };

    const struct
    {
        const char* what;
        Tuning tuning;
        int lowest;
    } cases[] = {
        { "default guitar", Tuning(), 40 },
        { "bass", make (4, { 28, 33, 38, 43, 47, 52, 57 }, 0), 28 },
        { "strings need not be sorted", make (3, { 50, 38, 45 }, 0), 38 },
        { "only the strings in use count", make (2, { 50, 45, 20 }, 0), 45 },
        { "capo raises every string", make (4, { 28, 33, 38, 43 }, 2), 30 },
        { "string plus capo wraps as an 8-bit value", make (1, { 3 }, -5), 254 },
        { "no strings", make (0, { 28 }, 0), 255 },
        { "a count above seven reads the seven slots", make (200, { 50, 51, 52, 53, 54, 55, 30 }, 0), 30 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.tuning.lowestOpenPitch(), c.lowest) << c.what;
}
