// The control table and the normalised forms of the controls with their inverses: rounding of
// halves, the clamps the read formulas have and the ones they do not, and the bass edition's
// fixed values.

#include "engine/ControlDefinition.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// The stored order is not the order of the ids: tuning (14) stands third and legato (8) comes
// before after touch (7). Rows are compared by position, so moving a control in the table fails
// here.
TEST (ControlTable, HoldsTheFifteenControlsInTheirStoredOrder)
{
    const struct
    {
        int id;
        const char* name;
        float defaultValue;
        int minimum, maximum;
    } expected[] = {
        { 0, "noise gate", -1.0f, 0, 1 }, // the default depends on the edition (below)
        { 1, "polyphony", 6.0f, 1, 6 },         { 14, "tuning", 0.0f, 0, 0 },
        { 2, "velocity gain", 0.5f, 0, 1 },     { 3, "velocity tone", 0.66f, 0, 1 },
        { 4, "velocity curve", 0.0f, -2, 2 },   { 5, "pitch bends", 0.0f, 0, 1 },
        { 6, "pitch bend range", 2.0f, 1, 12 }, { 8, "legato", 0.0f, 0, 1000 },
        { 7, "after touch", 0.0f, 0, 1 },       { 9, "instrument gain", 1.0f, 0, 2 },
        { 10, "amp gain", 1.0f, 0, 2 },         { 11, "master mix", 0.5f, 0, 1 },
        { 12, "master sync", 0.0f, 0, 20 },     { 13, "master gain", 1.0f, 0, 2 },
    };

    const auto& table = Controls::getTable();
    // Stops the test on a different size, since the loop below indexes both lists with the same i.
    ASSERT_EQ (table.size(), std::size (expected));

    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (table[i].id, expected[i].id);
        EXPECT_EQ (table[i].name, expected[i].name);
        EXPECT_EQ (table[i].minimum, expected[i].minimum);
        EXPECT_EQ (table[i].maximum, expected[i].maximum);

        // A negative default marks a row without one fixed value; only the noise gate has it, and
        // it is checked after the loop.
        if (expected[i].defaultValue >= 0.0f)
            EXPECT_FLOAT_EQ (table[i].defaultValue, expected[i].defaultValue);
    }

    EXPECT_TRUE (table[0].defaultValue == 0.15f || table[0].defaultValue == 0.4f);
}

// Ids run from 0 to 14, so 15 and -1 are the nearest ones outside; an unknown id gives a null
// pointer.
TEST (ControlTable, FindsControlsById)
{
    EXPECT_EQ (Controls::find (14)->name, "tuning");
    EXPECT_EQ (Controls::find (8)->name, "legato");
    EXPECT_EQ (Controls::find (15), nullptr);
    EXPECT_EQ (Controls::find (-1), nullptr);
    EXPECT_EQ (Controls::find (99), nullptr);
}

TEST (ControlTable, StoresEachControlAsAFloatOrAnInt)
{
    // The velocity curve (4) belongs to the floats although its normalised form is rounded to
    // whole steps, so rounding does not tell how a control is stored.
    for (int id : { 0, 2, 3, 4, 9, 10, 11, 12, 13 })
        EXPECT_EQ (Controls::getStorage (id), ControlStorage::floatValue) << id;

    for (int id : { 1, 5, 6, 7, 8 })
        EXPECT_EQ (Controls::getStorage (id), ControlStorage::intValue) << id;

    // Tuning is in the table and still has no storage kind, the same answer as for an id that does
    // not exist.
    EXPECT_EQ (Controls::getStorage (14), ControlStorage::none);
    EXPECT_EQ (Controls::getStorage (99), ControlStorage::none);
}

// Each row: a normalised value and the value stored for it.
TEST (ControlNormalisation, ConvertsNormalisedValuesToStoredValues)
{
    const struct
    {
        int id;
        float v;
        double stored;
    } cases[] = {
        { 0, 0.3f, (double) 0.3f },
        { 0, -1.0f, (double) 0.15f }, // a negative noise gate is the built-in default
        { 1, 0.8f, 5 },
        { 1, 0.5f, 1 },
        { 1, 1.5f, 5 },
        { 1, 0.2f, 1 }, // 5, not 6; rint(0.5) = 0
        { 2, 0.25f, 0.25 },
        { 3, 0.75f, 0.75 },
        { 4, 0.7f, 1 },
        { 4, 0.5f, 0 },
        { 4, 1.0f, 2 },
        { 4, 0.0f, -2 },
        { 4, 0.625f, 1 }, // halves up
        { 5, 0.5f, 0 },
        { 5, 0.51f, 1 },
        { 5, 1.0f, 1 },
        { 6, 0.5f, 7 },
        { 6, 0.0f, 1 },
        { 6, 1.0f, 12 },
        { 6, 1.5f / 11.0f, 3 }, // rint(5.5) = 6, rint(1.5) = 2
        { 7, 0.5f, 0 },
        { 7, 0.51f, 1 },
        { 7, 3.0f, 1 },
        { 8, 0.25f, 250 },
        { 8, 0.0025f, 2 },
        { 8, 0.0035f, 4 }, // rint(2.5) = 2, rint(3.5) = 4
        { 9, 0.75f, 1.5 },
        { 10, 0.5f, 1.0 },
        { 13, 2.0f, 4.0 }, // no clamping
        { 11, 0.3f, (double) 0.3f },
        { 12, 0.5f, 10.0 },
        { 12, 1.0f, 20.0 },
    };

    // The comparison is exact and in double, so rows such as 0.3f are widened from float; a plain
    // 0.3 would be a different number.
    for (const auto& c : cases)
        EXPECT_EQ (Controls::storedFromNormalised (c.id, c.v), c.stored) << "id " << c.id << " v " << c.v;
}

// 2147483520 is the largest float below 2^31, so the limited value still fits an int. For the bend
// range the 1 is added after limiting, hence the + 1 in the second expectation.
TEST (ControlNormalisation, KeepsHugeValuesWithinTheIntRange)
{
    EXPECT_EQ (Controls::storedFromNormalised (8, 1.0e30f), 2147483520.0);
    EXPECT_EQ (Controls::storedFromNormalised (6, -1.0e30f), -2147483520.0 + 1);
}

// A patch file may carry any number: far beyond the int range the read formulas still see
// the nearest int (their own clamps then apply), and NaN counts as 0.
TEST (ControlNormalisation, ReadsHugeStoredValuesAsTheNearestInt)
{
    // With legato at 1e12 the nearest int is far above 1000 and the clamp gives 1. Master sync is
    // no int control: its value is limited to the largest float and then divided by 20, without a
    // clamp to 1.
    const struct
    {
        int id;
        double stored;
        float guitar;
    } cases[] = {
        { 8, 1.0e12, 1.0f },
        { 8, -1.0e12, 0.0f },
        { 8, 1.0e300, 1.0f },
        { 4, 1.0e20, 1.0f },
        { 4, -1.0e20, 0.0f },
        { 1, 1.0e20, 1.0f },
        { 1, -1.0e20, 0.0f },
        { 5, 1.0e20, 1.0f },
        { 7, -1.0e20, 0.0f },
        { 8, std::numeric_limits<double>::quiet_NaN(), 0.0f },
        { 12, 1.0e300, std::numeric_limits<float>::max() / 20.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (Controls::normalisedFromStored (c.id, c.stored, false), c.guitar)
            << "id " << c.id << " stored " << c.stored;
}

// Each row: a stored value and its normalised form, in both editions.
TEST (ControlNormalisation, ReadsStoredValuesInTheirNormalisedForm)
{
    // The editions differ only for polyphony (1) and pitch bends (5), which read 0 in the bass
    // edition whatever is stored. Int-like controls drop the fraction towards zero: a curve of
    // -1.9 becomes -1, and (-1 + 2) / 4 = 0.25. The bend range keeps its low byte first: 263
    // becomes 7, and (7 - 1) / 11 = 6/11. Gains and master sync have no upper clamp, so 40 / 20
    // reads as 2.
    const struct
    {
        int id;
        double stored;
        float guitar, bass;
    } cases[] = {
        { 0, 0.4, 0.4f, 0.4f },
        { 1, 6, 1.0f, 0.0f },
        { 1, 5, 1.0f, 0.0f },
        { 1, 1, 0.0f, 0.0f },
        { 2, 0.5, 0.5f, 0.5f },
        { 4, 0, 0.5f, 0.5f },
        { 4, 1.25, 0.75f, 0.75f },
        { 4, -1.9, 0.25f, 0.25f },
        { 4, 3, 1.0f, 1.0f },
        { 4, -3, 0.0f, 0.0f },
        { 5, 1, 1.0f, 0.0f },
        { 5, 7, 1.0f, 0.0f },
        { 5, -1, 0.0f, 0.0f },
        { 6, 2, 1.0f / 11.0f, 1.0f / 11.0f },
        { 6, 12, 1.0f, 1.0f },
        { 6, 30, 1.0f, 1.0f },
        { 6, 0, 0.0f, 0.0f },
        { 6, 257, 0.0f, 0.0f },
        { 6, 263, 6.0f / 11.0f, 6.0f / 11.0f }, // low byte, signed
        { 6, 200, 0.0f, 0.0f },                 // -56
        { 7, 1, 1.0f, 1.0f },
        { 7, 3, 1.0f, 1.0f },
        { 7, 0, 0.0f, 0.0f },
        { 7, -2, 0.0f, 0.0f },
        { 8, 250, 0.25f, 0.25f },
        { 8, 2000, 1.0f, 1.0f },
        { 8, -5, 0.0f, 0.0f },
        { 8, 250.9, 0.25f, 0.25f },
        { 9, 1, 0.5f, 0.5f },
        { 10, 3, 1.5f, 1.5f },
        { 13, 2, 1.0f, 1.0f }, // a gain of 3 reads as 1.5
        { 11, 0.5, 0.5f, 0.5f },
        { 12, 10, 0.5f, 0.5f },
        { 12, 40, 2.0f, 2.0f },
        { 14, 3, 0.0f, 0.0f },
        { 99, 1, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // The last argument selects the edition: false for guitar, true for bass.
        EXPECT_FLOAT_EQ (Controls::normalisedFromStored (c.id, c.stored, false), c.guitar)
            << "id " << c.id << " stored " << c.stored;
        EXPECT_FLOAT_EQ (Controls::normalisedFromStored (c.id, c.stored, true), c.bass)
            << "id " << c.id << " stored " << c.stored;
    }
}

TEST (ControlNormalisation, NormalisedDefaultsAreWhatTheHostShows)
{
    // Uses the guitar forms. The noise gate is left out because its default depends on the
    // edition, and so is tuning, whose normalised form is 0 for any stored value tried above.
    const struct
    {
        int id;
        float expected;
    } cases[] = {
        { 1, 1.0f }, { 2, 0.5f }, { 3, 0.66f }, { 4, 0.5f },  { 5, 0.0f },  { 6, 1.0f / 11.0f }, { 7, 0.0f },
        { 8, 0.0f }, { 9, 0.5f }, { 10, 0.5f }, { 11, 0.5f }, { 12, 0.0f }, { 13, 0.5f },
    };

    // Takes the defaults from the table itself, so changing one there shows up here: a bend range
    // of 2 must read as (2 - 1) / 11. The result of find() is used unchecked, so each id listed
    // must exist.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (Controls::normalisedFromStored (c.id, Controls::find (c.id)->defaultValue, false), c.expected)
            << c.id;
}
} // namespace
