// A module's saved state text is checked whole before anything is decoded: a count that would
// make the decoder allocate gigabytes, a negative or non-numeric count, a text cut short or
// padded, and characters outside the alphabet are refused with a reason; every text JUCE writes
// decodes to the bytes JUCE's own reader gives. A state setter that throws leaves a fresh module.

#include "rack/ModuleStateText.h"

#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST (ModuleStateText, DecodesWhatJuceWritesToWhatJuceReads)
{
    juce::Random random (7);

    for (int size : { 0, 1, 2, 3, 4, 5, 6, 7, 16, 31, 100, 4099 })
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock block ((size_t) size);
        random.fillBitsRandomly (block.getData(), block.getSize());

        const auto text = block.toBase64Encoding();
        EXPECT_TRUE (ModuleStateText::check (text).isEmpty());

        juce::MemoryBlock ours, theirs;
        juce::String error;
        ASSERT_TRUE (ModuleStateText::decode (text, ours, error)) << error;
        ASSERT_TRUE (theirs.fromBase64Encoding (text));
        EXPECT_EQ (ours, block);
        EXPECT_EQ (theirs, block);
    }
}

TEST (ModuleStateText, RefusesTextsThatAreNotAWholeStateAndLeavesTheBlock)
{
    const auto fourBytes = juce::MemoryBlock ("abcd", 4).toBase64Encoding(); // "4." and six characters

    const struct
    {
        juce::String text;
        const char* reason;
    } cases[] = {
        { "2000000000.", "larger than a module state can be" },
        { "2000000000." + juce::String::repeatedString ("A", 100), "larger than a module state can be" },
        { "-1.", "is not a number" },
        { "-1." + fourBytes.fromFirstOccurrenceOf (".", false, false), "is not a number" },
        { "", "has no byte count" },
        { "no count at all", "has no byte count" },
        { ".ABC", "is not a number" },
        { " 4." + fourBytes.fromFirstOccurrenceOf (".", false, false), "is not a number" },
        { "99999999999999999999.", "too large" },
        { "4.", "characters where 4 bytes need 6" },
        { fourBytes.dropLastCharacters (1), "characters where 4 bytes need 6" },
        { fourBytes + "A", "characters where 4 bytes need 6" },
        { fourBytes.dropLastCharacters (1) + "!", "outside its alphabet" },
        { fourBytes.dropLastCharacters (1) + "=", "outside its alphabet" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 40));
        juce::MemoryBlock block ("kept", 4);
        juce::String error;
        EXPECT_FALSE (ModuleStateText::decode (c.text, block, error));
        EXPECT_TRUE (error.contains (c.reason)) << error;
        EXPECT_EQ (block, juce::MemoryBlock ("kept", 4));
    }
}

namespace
{
/** A module whose state setter throws for a state that starts with "x". */
class ThrowingModule : public fixtures::MarkingModule
{
public:
    ThrowingModule()
        : MarkingModule (2, 2)
    {
    }

    void setState (const void* data, int size) override
    {
        if (size > 0 && static_cast<const char*> (data)[0] == 'x')
            throw std::out_of_range ("Drive must be a value between 0 and 1");

        applied = size;
    }

    int applied = -1;
};
} // namespace

TEST (ModuleStateText, AStateSetterThatThrowsLeavesAFreshModuleAndALogLine)
{
    juce::StringArray log;
    int remade = 0;
    const auto remake = [&remade] {
        ++remade;
        return VSTHostProcessor::Ptr (new ThrowingModule());
    };
    const auto write = [&log] (const juce::String& text) { log.add (text); };

    VSTHostProcessor::Ptr first (new ThrowingModule());
    const auto kept = ModuleStateText::apply (first, juce::MemoryBlock ("ok", 2), "Tube Amp", remake, write);
    EXPECT_EQ (kept, first);
    EXPECT_EQ (dynamic_cast<ThrowingModule&> (*kept).applied, 2);
    EXPECT_TRUE (log.isEmpty());

    VSTHostProcessor::Ptr second (new ThrowingModule());
    const auto fresh = ModuleStateText::apply (second, juce::MemoryBlock ("xx", 2), "Tube Amp", remake, write);
    ASSERT_NE (fresh, nullptr);
    EXPECT_NE (fresh, second);
    EXPECT_EQ (remade, 1);
    EXPECT_EQ (dynamic_cast<ThrowingModule&> (*fresh).applied, -1); // its defaults: no state at all
    ASSERT_EQ (log.size(), 1);
    EXPECT_EQ (log[0], "The saved state of Tube Amp could not be applied (Drive must be a value between 0 and 1): it "
                       "starts with its defaults");
}
