#pragma once

// For tests of module panels and editors: a rack of fifteen fake slots with a description that
// counts its writes, and a module with a name, programs and an editor kind of the test's choosing
// that records the programs it is set to and counts the living modules (so a test sees when the
// last reference went). Codes 9 and 17 (no editor, spectrogram) have modules of their own, as
// kinds without an editor of the program's table.
//
// Message thread only (the test's thread).

#include "model/RackSlot.h"
#include "support/ListFixtures.h"
#include "support/TestModules.h"
#include "ui/bridge/UiContext.h"

#include <array>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace fixtures
{
/** A module of the test's name, programs and editor kind. */
class NamedModule : public MarkingModule
{
public:
    NamedModule (const juce::String& nameToUse, EditorKind kindToReport, juce::StringArray programsToUse = { "only" },
                 std::atomic<int>* liveCounter = nullptr)
        : MarkingModule (2, 2, 10.0f, liveCounter),
          name (nameToUse),
          kind (kindToReport),
          programs (std::move (programsToUse))
    {
    }

    juce::String getName() override { return name; }
    EditorKind getEditorKind() const override { return kind; }
    int getNumPrograms() override { return programs.size(); }
    juce::String getProgramName (int index) override { return programs[index]; }
    juce::String getCurrentProgramName() override { return programs[current]; }

    void setCurrentProgram (int index) override
    {
        current = index;
        set.push_back (index);
    }

    juce::String name;
    EditorKind kind;
    juce::StringArray programs;
    int current = 0;
    std::vector<int> set; // every program set, in order
};

/** The editorless and the spectrogram's kinds. */
inline VSTHostProcessor::Ptr makeEditorlessModule()
{
    return new NamedModule ("Velocity", EditorKind::none);
}
inline VSTHostProcessor::Ptr makeSpectrogramModule()
{
    return new NamedModule ("Spectrum", EditorKind::spectrogram);
}

/** Fifteen slots holding what the test puts in them, and the patch's description. */
class FakeRack : public UiContext::Rack
{
public:
    SlotEditorHolder* getSlot (int slot) override
    {
        return slot >= 0 && slot < numRackSlots ? &slots[(size_t) slot] : nullptr;
    }

    juce::String getPatchDescription() override { return description; }

    void setPatchDescription (const juce::String& text) override
    {
        description = text;
        ++descriptionWrites;
    }

    void showModuleWindow (int slot, SlotEditorWindowFactory* factory) override
    {
        windowsShown.push_back (slot);
        windowFactories.push_back (factory);
    }

    /** Records the load; empties the slot for an empty name, else fails with loadError when it
        is set, else puts a module of that name (made by makeLoaded) into the slot. */
    juce::String loadModule (int slot, const juce::String& displayName) override
    {
        loads.emplace_back (slot, displayName);

        if (displayName.isEmpty())
            put (slot, nullptr);
        else if (loadError.isNotEmpty())
            return loadError;
        else
            put (slot, makeLoaded (displayName));

        return {};
    }

    /** Puts the module into the slot (null empties it). */
    void put (int slot, VSTHostProcessor::Ptr module) { slots[(size_t) slot].module = std::move (module); }

    Preparation getPreparation() override { return preparation; }

    /** Puts the module into a module slot and counts the replacement. */
    bool replaceModule (int slot, VSTHostProcessor::Ptr module) override
    {
        if (module == nullptr || slot < 0 || slot >= numProcessedSlots)
            return false;

        put (slot, std::move (module));
        ++replacements;
        return true;
    }

    Preparation preparation { 44100, 512 }; // what a replacing editor prepares its module for
    int replacements = 0;

    std::array<FakeSlotHolder, numRackSlots> slots;
    juce::String description;
    int descriptionWrites = 0;
    std::vector<std::pair<int, juce::String>> loads; // every loadModule(), in order
    juce::String loadError;                          // what a load of a module fails with
    std::function<VSTHostProcessor::Ptr (const juce::String&)> makeLoaded = [] (const juce::String& name) {
        return VSTHostProcessor::Ptr (new NamedModule (name, EditorKind::none));
    };
    std::vector<int> windowsShown;                         // the slots whose module's window was asked for, in order
    std::vector<SlotEditorWindowFactory*> windowFactories; // the factory each ask gave
};
} // namespace fixtures
