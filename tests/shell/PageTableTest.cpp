// The main window's page table: its nine records, filled once per process.

#include "shell/PageTable.h"

#include <gtest/gtest.h>

class PageTable : public ::testing::Test
{
protected:
    void SetUp() override { g_pageTable.clear(); }
    void TearDown() override { g_pageTable.clear(); }
};

TEST_F (PageTable, HoldsTheNinePagesInOrder)
{
    fillPageTable();

    const std::vector<PageRecord> expected {
        { 2, "Interface", 0, 2 }, { 3, "MIDI", 2, 4 },      { 9, "Synth", 6, 1 },
        { 8, "Guitar", 7, 1 },    { 10, "Master", 8, 1 },   { 7, "Tools", 9, 1 },
        { 20, "", -1, 1 },        { 20, "Plugins", -1, 1 }, { 21, "Preferences", -1, 1 },
    };

    EXPECT_EQ (g_pageTable, expected);
}

TEST_F (PageTable, ControlPanelPagesCoverTheTenPositionsWithoutGap)
{
    fillPageTable();

    int nextPosition = 0;

    for (auto& page : g_pageTable)
    {
        if (page.panelStart < 0)
            continue;

        EXPECT_EQ (page.panelStart, nextPosition) << page.name;
        nextPosition += page.panelSpan;
    }

    EXPECT_EQ (nextPosition, 10);
}

TEST_F (PageTable, ALaterInstanceFindsTheTableFilledAndLeavesIt)
{
    fillPageTable();
    const auto firstInstance = g_pageTable;

    fillPageTable();
    EXPECT_EQ (g_pageTable.size(), 9u);
    EXPECT_EQ (g_pageTable, firstInstance);

    // A table that is not empty is never touched, whatever it holds.
    g_pageTable = { { 99, "Other", -1, 1 } };
    fillPageTable();
    ASSERT_EQ (g_pageTable.size(), 1u);
    EXPECT_EQ (g_pageTable[0].id, 99);
}
