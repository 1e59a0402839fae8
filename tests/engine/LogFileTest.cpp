// The log file: its name, the header each opening appends, and the cut of a long file to its last
// 131,072 bytes.

#include "engine/LogFile.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
class LogFileTest : public ::testing::Test
{
protected:
    ~LogFileTest() override { folder.deleteRecursively(); }

    juce::File logFile() const { return folder.getChildFile ("Dunmerro Log VST3.txt"); }

    std::unique_ptr<juce::FileLogger> open (int instance = 1)
    {
        return openLogFile (folder, "Dunmerro", "1.2.1", "VST3", instance);
    }

    /** A file of lines "line <n>" ending in CR LF, of exactly `size` bytes. */
    void writeLines (juce::int64 size)
    {
        juce::MemoryOutputStream text;
        for (int n = 0; text.getDataSize() < (size_t) size; ++n)
            text << "line " << n << "\r\n";

        juce::MemoryBlock block (text.getData(), (size_t) size);
        folder.createDirectory();
        logFile().replaceWithData (block.getData(), block.getSize());
    }

    juce::File folder { fixtures::makeTemporaryFolder ("pelvanore-log-") };
};
} // namespace

TEST_F (LogFileTest, OpensWithAHeaderOf58AsterisksTheWelcomeLineAndTheStartTime)
{
    {
        auto log = open();
        EXPECT_EQ (log->getLogFile(), logFile());
        log->logMessage ("Info: first entry");
    }

    const auto text = logFile().loadFileAsString();
    const auto lines = juce::StringArray::fromTokens (text, "\n", "");

    ASSERT_GE (lines.size(), 6);
    EXPECT_EQ (lines[0], "\r");
    EXPECT_EQ (lines[1], juce::String::repeatedString ("*", 58) + "\r");
    EXPECT_EQ (lines[2], "Dunmerro 1.2.1 - VST3 (1) 64-bit\r");
    EXPECT_TRUE (lines[3].startsWith ("Log started: ")) << lines[3];
    EXPECT_EQ (lines[4], "\r"); // the header entry ends with an empty line
    EXPECT_EQ (lines[5], "Info: first entry\r");

    // "10 Dec 2024 1:05:09am": day, month, year, 12-hour time with seconds, am or pm.
    const auto stamp = lines[3].fromFirstOccurrenceOf ("Log started: ", false, false).trimEnd();
    const auto parts = juce::StringArray::fromTokens (stamp, " ", "");
    ASSERT_EQ (parts.size(), 4) << stamp;
    EXPECT_EQ (parts[0], juce::String (parts[0].getIntValue()));
    EXPECT_EQ (parts[1].length(), 3);
    EXPECT_EQ (parts[2].length(), 4);
    EXPECT_TRUE (parts[3].endsWith ("am") || parts[3].endsWith ("pm")) << stamp;
}

TEST_F (LogFileTest, ASecondInstanceAppendsItsOwnHeader)
{
    open (1)->logMessage ("from the first");
    open (2)->logMessage ("from the second");

    const auto text = logFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("Dunmerro 1.2.1 - VST3 (1) 64-bit\r\n"));
    EXPECT_TRUE (text.contains ("Dunmerro 1.2.1 - VST3 (2) 64-bit\r\n"));
    EXPECT_LT (text.indexOf ("from the first"), text.indexOf ("(2) 64-bit"));
}

TEST_F (LogFileTest, CutsALongFileToItsLast131072BytesFromALineBreak)
{
    struct Case
    {
        const char* name;
        juce::int64 size;
        bool cut;
    };

    const Case cases[] = {
        { "200,000 bytes", 200000, true },
        { "131,073 bytes", 131073, true },
        { "exactly 131,072 bytes", 131072, false },
        { "a short file", 1000, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeLines (c.size);
        juce::MemoryBlock before;
        logFile().loadFileAsData (before);

        open();

        juce::MemoryBlock after;
        logFile().loadFileAsData (after);
        const auto text = juce::String::fromUTF8 ((const char*) after.getData(), (int) after.getSize());
        const int header = text.indexOf ("\r\n****");
        ASSERT_GT (header, 0);

        if (c.cut)
        {
            // The kept part starts at the first line break inside the last 131,072 bytes.
            const auto* old = static_cast<const char*> (before.getData());
            auto start = (size_t) (c.size - maxInitialLogBytes);
            while (old[start] != '\r' && old[start] != '\n')
                ++start;

            EXPECT_EQ ((size_t) header, before.getSize() - start);
            EXPECT_EQ (memcmp (after.getData(), old + start, (size_t) header), 0);
            EXPECT_LE (header, maxInitialLogBytes);
        }
        else
        {
            EXPECT_EQ ((size_t) header, before.getSize());
        }

        logFile().deleteFile();
    }
}

TEST_F (LogFileTest, KeepsALongFileWhoseTailHasAZeroByteBeforeAnyLineBreak)
{
    juce::MemoryBlock data (200000, true);
    std::fill_n (static_cast<char*> (data.getData()), 200000, 'x');
    static_cast<char*> (data.getData())[200000 - 131072 + 10] = 0;
    folder.createDirectory();
    logFile().replaceWithData (data.getData(), data.getSize());

    open();

    EXPECT_GT (logFile().getSize(), 200000);
}
