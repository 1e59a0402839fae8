#pragma once

// The main window's page table: the pages of the control panel with the positions they cover,
// and the pages shown by themselves. One table per process, filled by the plug-in factory; each
// processor keeps a copy for its main window. Message thread only.

#include <juce_core/juce_core.h>

#include <vector>

struct PageRecord
{
    int id;
    juce::String name;
    int panelStart; // first of the control panel's ten positions; -1 for a page of its own
    int panelSpan;

    bool operator== (const PageRecord& other) const
    {
        return id == other.id && name == other.name && panelStart == other.panelStart && panelSpan == other.panelSpan;
    }
};

/** Empty until the first plug-in instance is created. */
extern std::vector<PageRecord> g_pageTable;

/** Appends the nine pages when the table is empty; a filled table is left as it is. */
void fillPageTable();
