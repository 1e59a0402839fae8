#pragma once

// The module catalogue: every module the rack can load, as six lists of plug-in descriptions by
// category (instruments, effects, cabinets, reverbs, MIDI machines, tools). The rack's module
// selectors list the entries, the module factory makes a module from a chosen entry, and the
// patch restore finds a patch's modules among them.
//
// A rebuild runs the catalogue's steps in their fixed order; each step adds the built-in modules
// registered for it (each constructed once to read its description, then destroyed) and the
// entries of the sources registered for it (scripts, folders, the plug-in scanner's cache), as the
// module registry holds them.
//
// Message thread (the lists may be read on any thread).

#include "rack/ModuleContext.h"
#include "rack/ModuleList.h"

#include <array>
#include <map>

class ModuleRegistry;

class ModuleCatalogue
{
public:
    /** The lists, by category. */
    enum class List
    {
        instruments = 0,
        effects,
        cabinets,
        reverbs,
        midiMachines,
        tools
    };

    static constexpr int numLists = 6;

    /** The list's name as users read it: "instruments", "effects", ..., "MIDI machines", "tools". */
    static const char* nameOf (List list) noexcept;

    /** The lists a catalogue step adds to, by category. */
    class Target
    {
    public:
        virtual ~Target() = default;
        virtual ModuleList& getList (List list) = 0;

        /** A module the step leaves out of its list, by the name a patch would give it, and why
            (a module that failed before): a patch naming it is then told the reason. */
        virtual void refuse (const juce::String& name, const juce::String& reason)
        {
            juce::ignoreUnused (name, reason);
        }
    };

    ModuleList& getList (List list) noexcept { return lists[(size_t) list]; }
    const ModuleList& getList (List list) const noexcept { return lists[(size_t) list]; }

    /** Clears every list and fills it again from the registry's modules and sources. */
    void rebuild (const ModuleRegistry& registry, const ModuleContext& context);

    /** Why the last rebuild left out a module of that name; empty when it did not. */
    juce::String getRefusal (const juce::String& name) const;

    /** Notes why a module of that name is left out (Target::refuse). */
    void addRefusal (const juce::String& name, const juce::String& reason);

    /** Appends the MIDI machines (the built-in machines, then the user's scripts) to the list,
        which is not cleared first. */
    static void rebuildMidiMachineList (ModuleList& list, const ModuleRegistry& registry, const ModuleContext& context);

private:
    std::array<ModuleList, numLists> lists;
    std::map<juce::String, juce::String> refusals; // message thread
};
