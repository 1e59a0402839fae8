// The bounded JSON reader of the update file: what it accepts and how it reads it, and the
// inputs that JUCE's own parser mishandles (deep nesting, a lone minus at the end, a long run of
// digits), which here are refused or read safely.

#include "online/JsonDocumentReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
juce::var readJson (const std::string& text)
{
    return JsonDocumentReader::read (text.data(), text.size());
}

std::string nested (int depth)
{
    return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
}
} // namespace

TEST (JsonDocumentReader, AcceptsOneObjectOrArrayAndNothingElse)
{
    const struct
    {
        std::string text;
        bool accepted;
    } cases[] = {
        { "{}", true },
        { " \r\n\t[ ] \n", true },
        { "{\"a\": [1, -2.5e3, true, false, null, \"x\"], \"b\": {}}", true },
        { "", false },
        { "   ", false },
        { "null", false }, // a top-level scalar
        { "42", false },
        { "\"text\"", false },
        { "{\"a\": 1", false },   // cut short
        { "{\"a\": 1,}", false }, // trailing comma
        { "[1 2]", false },
        { "{'a': 1}", false }, // single quotes
        { "{} x", false },     // content after the document
        { "[-]", false },
        { "[-", false }, // JUCE's parser reads past the end here
        { "[01]", false },
        { "[1.]", false },
        { "[.5]", false },
        { "[1e]", false },
        { "[tru]", false },
        { "[\"a\x01\"]", false }, // a raw control character in a string
        { "[\"\\x\"]", false },   // an unknown escape
        { "[\"\\u12\"]", false },
        { std::string ("[\"a\0b\"]", 7), false },
        { "[\"\xc3\"]", false },             // a UTF-8 sequence cut short
        { "[\"\xc0\xaf\"]", false },         // an overlong encoding
        { "[\"\xed\xa0\x80\"]", false },     // an encoded surrogate
        { "[\"\xf4\x90\x80\x80\"]", false }, // above U+10FFFF
        { "\xef\xbb\xbf{}", false },         // a byte-order mark is no JSON
        { nested (JsonDocumentReader::maxDepth), true },
        { nested (JsonDocumentReader::maxDepth + 1), false },
        { nested (1000000), false }, // deep enough to overflow a recursive parser's stack
    };

    for (const auto& c : cases)
        EXPECT_EQ (! readJson (c.text).isVoid(), c.accepted) << c.text.substr (0, 60);
}

TEST (JsonDocumentReader, ReadsValuesAsJucesParserWould)
{
    const auto document = readJson (
        "{\"int\": 42, \"negative\": -7, \"large\": 12345678901, \"huge\": 123456789012345678901234567890,"
        " \"real\": 1.5, \"exponent\": 2E2, \"text\": \"a\\\"b\\\\c\\/d\\n\\u00e9\\ud83c\\udfb8\","
        " \"lone\": \"x\\ud800y\", \"zero\": \"a\\u0000b\", \"utf8\": \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8\","
        " \"\": 1, \"dup\": 1, \"dup\": 2, \"list\": [1, [2], {\"k\": null}]}");
    ASSERT_TRUE (document.isObject());

    EXPECT_TRUE (document["int"].isInt());
    EXPECT_EQ ((int) document["int"], 42);
    EXPECT_EQ ((int) document["negative"], -7);
    EXPECT_TRUE (document["large"].isInt64());
    EXPECT_EQ ((juce::int64) document["large"], 12345678901LL);
    EXPECT_TRUE (document["huge"].isDouble()) << "beyond 64 bits a number is read as a double";
    EXPECT_TRUE (document["real"].isDouble());
    EXPECT_EQ (document["real"].toString(), "1.5");
    EXPECT_DOUBLE_EQ ((double) document["exponent"], 200.0);
    EXPECT_TRUE (std::isinf ((double) readJson ("[1e99999999999999999999]")[0]))
        << "JUCE's reader overflows an int here";
    EXPECT_EQ ((double) readJson ("[-1e-99999999999999999999]")[0], 0.0);

    EXPECT_EQ (document["text"].toString(), juce::String::fromUTF8 ("a\"b\\c/d\n\xc3\xa9\xf0\x9f\x8e\xb8"));
    EXPECT_EQ (document["lone"].toString(), juce::String::fromUTF8 ("x\xef\xbf\xbdy")) << "a lone surrogate";
    EXPECT_EQ (document["zero"].toString(), "ab") << "U+0000 is left out";
    EXPECT_EQ (document["utf8"].toString(), juce::String::fromUTF8 ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8"));
    EXPECT_EQ ((int) document["dup"], 2) << "the last of repeated keys";
    EXPECT_EQ (document.getDynamicObject()->getProperties().size(), 12) << "the empty key is left out";

    const auto* list = document["list"].getArray();
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 3);
    EXPECT_TRUE (list->getReference (1).isArray());
    EXPECT_TRUE (list->getReference (2)["k"].isVoid());
}

TEST (JsonDocumentReader, ReadsTheLimitsOfSixtyFourBitIntegers)
{
    const auto document = readJson ("[9223372036854775807, -9223372036854775808, 9223372036854775808]");
    ASSERT_TRUE (document.isArray());
    EXPECT_EQ ((juce::int64) document[0], std::numeric_limits<juce::int64>::max());
    EXPECT_EQ ((juce::int64) document[1], std::numeric_limits<juce::int64>::min());
    EXPECT_TRUE (document[2].isDouble());
}
