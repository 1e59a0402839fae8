#pragma once

// The reverb of a rack slot as its editor sees it: what it is called, the ids its response was
// built from and was asked for, and its picture; and the rebuild that puts a new reverb into the
// slot in place of the old (ReverbEffect::makeReplacement(), built and prepared here, then handed
// to the slot). A slot that holds no reverb reads as nothing and is never rebuilt.
//
// Message thread only.

#include "ui/bridge/UiContext.h"

#include <cstdint>
#include <optional>

namespace ReverbSlot
{
struct Reading
{
    juce::String name;
    uint64_t impulseId = 0;   // the id the playing response was built from
    uint64_t requestedId = 0; // the id the knobs and programs asked for
    int roomSize = 0;         // the room-size byte of impulseId
    juce::Image picture;      // the response's envelope
};

/** The slot's reverb, or nothing when the slot holds no reverb. */
std::optional<Reading> read (UiContext::Rack& rack, int slot);

/** The id the slot's reverb was asked for, when it differs from the one its response was built
    from; nothing otherwise (and for a slot without a reverb). Cheap: reads two ids. */
std::optional<uint64_t> pendingResponse (UiContext::Rack& rack, int slot);

/** The program a room-size byte shows: floor (min (r, 100) / 25 + 0.5), 0 to 4. */
int programForRoomSize (int roomSize) noexcept;

/** Puts a new reverb into the slot: the settings of the old one's requested id, the variation's
    low 40 bits, the old one's mix, synthesised and prepared at the rack's preparation. The new
    module, or null when the slot held no reverb (nothing changes then). */
VSTHostProcessor::Ptr rebuild (UiContext::Rack& rack, int slot, uint64_t variation);
} // namespace ReverbSlot
