#pragma once

// The module catalogue: every module the rack can load, as six lists of plug-in descriptions by
// category (instruments, effects, cabinets, reverbs, MIDI machines, tools). The module lists of
// the user interface and the factory that makes a module by name read them.
//
// Message thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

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

    juce::KnownPluginList& getList (List list) noexcept { return lists[(size_t) list]; }
    const juce::KnownPluginList& getList (List list) const noexcept { return lists[(size_t) list]; }

    /** Refills every list. */
    void rebuild();

    /** Enters into the list one description per built-in MIDI machine and one per script of
        the user's MIDI machines folder. */
    void rebuildMidiMachineList (juce::KnownPluginList& list);

private:
    std::array<juce::KnownPluginList, numLists> lists;
};
