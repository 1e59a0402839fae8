#pragma once

// Puts a patch document into the running program: makes it the patch tree, then rebuilds the rack
// from it, the learn map from its learn child, the controls and the tuning. And the parts the
// restore is made of that the controller also offers on their own: loading a module into a rack
// slot by its display name, and the tuning as the patch tree holds it.
//
// The patch tree, the control store, MIDI learn and the module catalogue are the controller's;
// the engine is asked for on every call (there is none before the controller has made it).
//
// Message thread.

#include "model/Tuning.h"
#include "rack/ModuleCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>

class ControlStore;
class MidiLearn;
class TarvexEngine;
class TarvexPlayer;

class PatchRestore
{
public:
    /** Where the restore's log lines go. */
    using LogFunction = std::function<void (const juce::String& text)>;

    PatchRestore (juce::ValueTree& patchTree, ControlStore& controls, MidiLearn& midiLearn,
                  const ModuleCatalogue& catalogue, std::function<TarvexEngine*()> findEngine, LogFunction log);

    /** Makes the document the patch tree and rebuilds everything from it: the rack (older
        documents' "pitch-shift" and "sustain" become a Transposer and a Sustain machine ahead of
        the stored MIDI machines; then the other slots), the learn map from its learn child, the
        controls (held within their ranges, applied to the engine and stored, telling the control
        observers) and the tuning. A module that cannot be made leaves its slot empty and is named
        in errorText, one line each (the restore still succeeds). False, with nothing changed, when
        the document is not a patch. */
    bool restore (const juce::XmlElement& document, juce::String& errorText);

    /** Loads the module a display name stands for, with its saved state (base-64 text; empty for
        none), into a rack slot (0 to 13): the empty name empties the slot; a cabinet or reverb
        slot's name ending in "(kind_id)" loads that built-in impulse response; a name
        findRefusal() refuses (an effect for the instrument slot, a module that failed before) is
        refused with its reason; any other
        name is the module findModuleDescription() finds. The empty text on success, else the
        reason (the slot then keeps its module). */
    juce::String loadModuleIntoSlot (int slot, const juce::String& name, const juce::String& stateText);

    /** The description a display name stands for in a slot (0 to 13): the first entry of the
        slot's catalogue list with that display name (or, for a hosted plug-in, its name with its
        identifier, pluginNameWithIdentifier(), which a patch saved beside another plug-in of its
        name holds; for an LV2 plug-in, that name read as UTF-8 bytes one character per byte, as
        older patches hold it; for a built-in cabinet, that name), else
        a description holding only the name as its identifier, which the factory makes the
        built-in modules from. */
    juce::PluginDescription findModuleDescription (int slot, const juce::String& name) const;

    /** Why a name the slot's own list does not hold is refused for the slot: the catalogue left
        that module out (it failed before), or another slot kind's list holds it ("Delay is one of
        the effects, not a module for this slot"). Empty when the slot's list holds the name, or
        when nothing is known against it. */
    juce::String findRefusal (int slot, const juce::String& name) const;

    /** The instrument's open strings as the patch tree stores them; the edition's own when none
        are stored. */
    Tuning getTuning() const;

    /** Makes the tuning the player's, builds its recogniser again and stores the tuning in the
        patch tree (strings outside the pitches a tuning mask holds are not stored). */
    void setTuning (const Tuning& tuning);

private:
    /** Loads the slots the patch tree names; the problems, one line per module not loaded. */
    juce::StringArray restoreRack();

    TarvexPlayer* getPlayer() const;

    /** Why a cabinet or reverb slot refuses a name its own list does not hold but another list
        holds as a hosted plug-in (the slot takes its own kind only); empty when it does not. */
    juce::String refuseHostedImpulseResponse (ModuleCatalogue::List list, const juce::String& name,
                                              const juce::PluginDescription& found) const;

    juce::ValueTree& patchTree;
    ControlStore& controls;
    MidiLearn& midiLearn;
    const ModuleCatalogue& catalogue;
    const std::function<TarvexEngine*()> findEngine;
    const LogFunction log;
};
