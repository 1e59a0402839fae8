// Version texts as numbers: three dotted parts joined as (a << 16) | (b << 8) | c, and 0 for
// anything that is not three parts.

#include "model/VersionNumber.h"

#include <gtest/gtest.h>

TEST (VersionNumber, ReadsThreeDottedPartsAndNothingElse)
{
    const struct
    {
        const char* text;
        int number;
    } cases[] = {
        { "1.2.1", 66049 },
        { "1.3.0", 66304 },
        { "1 . 3 . 0", 66304 }, // blanks around the dots
        { "1.3.0beta", 66304 }, // a part reads its leading digits
        { "1.3.0 beta", 66304 },
        { "1..2", 65538 },    // an empty part counts, as 0
        { "1.256.0", 65536 }, // parts are joined with OR: 256 spills into the left part
        { "1.2", 0 },         // two parts
        { "1.2.1.0", 0 },     // four parts
        { "a.b.c", 0 },       // no digits
        { "", 0 },
        { "+2.0.1", 131073 }, // a sign, as atoi reads it
        { "0.0.0", 0 },
        { "99999999999.0.0", (int) 0xffff0000u }, // a part too large for an int saturates, never overflows
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseVersionNumber (c.text), c.number) << '"' << c.text << '"';
}
