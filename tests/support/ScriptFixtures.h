#pragma once

// For tests of the script editor page: a script collaborator (UiContext::Scripts) over a fake rack
// (support/RackFixtures.h) that moves machines in and out of its slots 0 to 3 as the program's
// does, and counts the note-offs and machine list rebuilds asked of it.
//
// Message thread only (the test's thread).

#include "support/RackFixtures.h"
#include "ui/bridge/UiContext.h"

namespace fixtures
{
class FakeScripts : public UiContext::Scripts
{
public:
    explicit FakeScripts (FakeRack& rackToUse)
        : rack (rackToUse)
    {
    }

    VSTHostProcessor::Ptr takeMachine (int slot) override
    {
        auto machine = rack.slots[(size_t) slot].module;
        rack.put (slot, nullptr);
        return machine;
    }

    void putMachine (int slot, VSTHostProcessor::Ptr machine) override
    {
        rack.put (slot, std::move (machine));
        ++puts;
    }

    void allNotesOff() override { ++panics; }
    void rebuildMachineList() override { ++rebuilds; }

    FakeRack& rack;
    int puts = 0;
    int panics = 0;
    int rebuilds = 0;
};
} // namespace fixtures
