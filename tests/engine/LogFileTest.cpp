// The log file: its name, one file for every instance and run of a product and format, the header each
// opening appends, the cut of a long file to its last 131,072 bytes, and many writers at once
// (instances of several processes that start together) losing no entry.

#include "engine/LogFile.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
class LogFileTest : public ::testing::Test
{
protected:
    ~LogFileTest() override { folder.deleteRecursively(); }

    juce::File logFile() const { return folder.getChildFile ("Dunmerro Log VST3.txt"); }

    auto open (int instance = 1) { return openLogFile (folder, "Dunmerro", "1.2.1", "VST3", instance); }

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

TEST_F (LogFileTest, EveryInstanceAppendsItsHeaderAndEntriesToTheOneFile)
{
    {
        auto first = open (1);
        auto second = open (2);
        first->logMessage ("from the first");
        second->logMessage ("from the second");
        first->logMessage ("the first again");

        EXPECT_EQ (first->getLogFile(), logFile());
        EXPECT_EQ (second->getLogFile(), logFile());
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);

        const auto text = logFile().loadFileAsString();
        const auto secondHeader = text.indexOf ("Dunmerro 1.2.1 - VST3 (2) 64-bit\r\n");
        EXPECT_GT (secondHeader, text.indexOf ("Dunmerro 1.2.1 - VST3 (1) 64-bit\r\n"));
        EXPECT_TRUE (text.endsWith ("\r\nfrom the first\r\nfrom the second\r\nthe first again\r\n")) << text;
    }

    // The next run appends to the same file.
    open (1)->logMessage ("the next run");
    EXPECT_TRUE (logFile().loadFileAsString().endsWith ("\r\nthe next run\r\n"));
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);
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

TEST_F (LogFileTest, WritersThatStartTogetherLoseNoEntry)
{
    // Writers of one file, as the first instances of processes that start at once are. Old lines
    // fill the file past the cut, so that each opening cuts it while the others write; what the
    // writers add stays far below the cut's size, so a cut only ever drops old lines.
    writeLines (maxInitialLogBytes + 4000);

    constexpr int writers = 8, entriesPerOpening = 100, openings = 2;
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;

    for (int w = 0; w < writers; ++w)
    {
        threads.emplace_back ([this, w, &ready] {
            ++ready;
            while (ready.load() < writers)
                std::this_thread::yield();

            for (int o = 0; o < openings; ++o)
            {
                LogFile log (logFile(), "Dunmerro 1.2.1 - VST3 (1) 64-bit");
                for (int e = 0; e < entriesPerOpening; ++e)
                    log.logMessage ("writer " + juce::String (w) + " entry "
                                    + juce::String (o * entriesPerOpening + e));
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    const auto lines = juce::StringArray::fromLines (logFile().loadFileAsString());

    EXPECT_EQ (std::count (lines.begin(), lines.end(), "Dunmerro 1.2.1 - VST3 (1) 64-bit"), writers * openings);
    EXPECT_LE (logFile().getSize(), maxInitialLogBytes + writers * openings * (entriesPerOpening * 30 + 120));

    for (int w = 0; w < writers; ++w)
        for (int e = 0; e < openings * entriesPerOpening; ++e)
            EXPECT_EQ (
                std::count (lines.begin(), lines.end(), "writer " + juce::String (w) + " entry " + juce::String (e)), 1)
                << "writer " << w << " entry " << e;

    // Every line whole: an old line, a header line or an entry.
    for (const auto& line : lines)
        EXPECT_TRUE (line.isEmpty() || line.startsWith ("line ") || line.startsWith ("writer ")
                     || line.startsWith ("*****") || line.startsWith ("Dunmerro ") || line.startsWith ("Log started: "))
            << "[" << line << "]";
}
