#pragma once

// One record of the main window's page table: a page of the control panel with the positions it
// covers, or a page shown by itself. The plug-in fills the table once; the main window keeps a copy
// for the help pages. Plain value; any thread.

#include <juce_core/juce_core.h>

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
