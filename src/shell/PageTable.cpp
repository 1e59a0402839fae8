#include "shell/PageTable.h"

std::vector<PageRecord> g_pageTable;

void fillPageTable()
{
    if (! g_pageTable.empty())
        return;

    g_pageTable = {
        { 2, "Interface", 0, 2 }, { 3, "MIDI", 2, 4 },      { 9, "Synth", 6, 1 },
        { 8, "Guitar", 7, 1 },    { 10, "Master", 8, 1 },   { 7, "Tools", 9, 1 },
        { 20, "", -1, 1 },        { 20, "Plugins", -1, 1 }, { 21, "Preferences", -1, 1 },
    };
}
