// The strict UTF-8 check every reader of outside text asks before taking bytes as UTF-8.

#include "model/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

TEST (Utf8Text, TakesWellFormedTextAndNothingJuceWouldReadAsOtherText)
{
    struct Case
    {
        std::string bytes;
        bool wellFormed;
    };

    const Case cases[] = {
        { "", true },
        { "Fretless", true },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb8", true }, // two, three and four bytes
        { std::string ("a\0b", 3), true },                     // a zero is a character
        { "\xf4\x8f\xbf\xbf", true },                          // U+10FFFF
        { "\xc0\x80", false },                                 // an overlong zero: JUCE ends the text there
        { "\xc1\xbf", false },                                 // overlong
        { "\xe0\x80\x80", false },                             // overlong
        { "\xf0\x80\x80\x80", false },                         // overlong
        { "\xf4\x90\x80\x80", false },                         // beyond U+10FFFF
        { "\xed\x9f\xbf", true },                              // U+D7FF, the last before the surrogates
        { "\xed\xa0\x80", false },                             // U+D800, a surrogate
        { "\xed\xbf\xbf", false },                             // U+DFFF, a surrogate
        { "\xee\x80\x80", true },                              // U+E000, the first after them
        { "\xf8\x88\x80\x80\x80", false },                     // no such lead byte
        { "\x80", false },                                     // a stray continuation byte
        { "\xc3", false },                                     // cut short
        { "\xe2\x82", false },                                 // cut short
        { "\xc3(", false },                                    // no continuation byte
    };

    for (const auto& c : cases)
        EXPECT_EQ (Utf8Text::isWellFormed (c.bytes.data(), c.bytes.size()), c.wellFormed)
            << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());

    EXPECT_TRUE (Utf8Text::isWellFormed (nullptr, 0));
    EXPECT_FALSE (Utf8Text::isWellFormed (nullptr, 1));
}
