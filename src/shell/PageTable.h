#pragma once

// The main window's page table: the pages of the control panel with the positions they cover,
// and the pages shown by themselves. One table per process, filled by the plug-in factory; each
// processor keeps a copy for its main window. Message thread only.

#include "ui/toolkit/PageRecord.h"

#include <vector>

/** Empty until the first plug-in instance is created. */
extern std::vector<PageRecord> g_pageTable;

/** Appends the nine pages when the table is empty; a filled table is left as it is. */
void fillPageTable();
