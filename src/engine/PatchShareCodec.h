#pragma once

// The patch share code of the rack (ShareCode.h holds the format): writes the code of the
// current rack, controls and patch name, and puts a received code into the rack as a new patch.
//
// A received code changes nothing until all of it is known to be good: the text and its body are
// checked whole (ShareCode::splitText(), ShareCode::readBody()), then every module the code names
// is made off the rack, given its parameters and prepared; only then do slots 0 to 13 take the
// new modules (slots the code does not name are emptied) and the controls their values. A code
// that fails on the way leaves the rack, the controls and the patches as they were and says why.
// A module the code names that cannot be made here (a name no module of this system has) leaves
// its slot empty, and the rest of the code still loads.
//
// The new patch never replaces a patch of the same name: it takes the first free name of
// "<name>", "<name> (2)", "<name> (3)", ...
//
// A codec holds only its controller; make one on the stack for each call. Message thread.

#include "engine/ShareCode.h"
#include "model/RackSlot.h"
#include "model/VSTHostProcessor.h"
#include "rack/RackSlots.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

class CorvellaInterface;

class PatchShareCodec
{
public:
    /** The most numbered names tried for a free patch name ("<name> (2)" to "<name> (99)"). */
    static constexpr int maxNameNumber = 99;

    explicit PatchShareCodec (CorvellaInterface& controller);

    /** Replaces text with the share text of the current state; always true. Values beyond what
        7 bits hold are written as the largest value a code holds for them (see the controls'
        encoding). */
    bool encode (juce::String& text);

    /** Appends the slot group of a rack slot (0 to 13) to values; true when it appended one:
        a module of the code table in a module slot, or a built-in cabinet in a cabinet slot. */
    bool getSlotCode (int slot, std::vector<int>& values);

    /** Puts the rack and controls of a body (the Base64 part alone) into place, or changes
        nothing and says why. */
    juce::Result decode (const juce::String& body);

    /** A received share text: checks it whole, decodes it and saves the new state as a patch
        under a free name (given in patchName): the code's name without the blanks at its ends,
        or "Shared Patch" for a name of blanks. The caller makes it the current patch. */
    juce::Result load (const juce::String& text, juce::String& patchName);

    /** name, or the first of "name (2)" to "name (99)" that no patch holds, counting the
        factory patches' names as held; empty when all are held. */
    juce::String findFreePatchName (const juce::String& name);

private:
    /** A slot's module as the code asks for it; null for an empty slot. */
    using StagedRack = std::array<VSTHostProcessor::Ptr, numProcessedSlots>;

    /** Makes and prepares the module of a group off the rack, or says why the code cannot load. */
    juce::Result stageGroup (const ShareCode::Group& group, StagedRack& rack);

    /** The module a slot takes for a name, as the slot loader finds it: the slot list's entry of
        that display name, else a module the factory makes by that name. Null when none. */
    VSTHostProcessor::Ptr makeModule (int slot, const juce::String& name);

    /** The module the factory makes from the description (a cabinet included), or null with the
        factory's reason in the log under the name. */
    VSTHostProcessor::Ptr createModule (const juce::PluginDescription& description, const juce::String& name);

    void applyControls (const std::array<int, ShareCode::numControlValues>& values);
    void writeControls (std::vector<int>& values);

    CorvellaInterface& controller;
};
