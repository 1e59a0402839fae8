#pragma once

// Reads a script's voice table (the Lua table a voice callback fills) into a VoiceDescription
// (model/VoiceDescription.h). The reader applies the table's rules and refuses what would make
// the voice unsound, so that whoever builds the filters from the description (ScriptVoiceChain)
// only creates and sets up:
//  - an entry whose values are not finite numbers where numbers are needed is refused;
//  - a filter's input must be an earlier slot (0 or below: none), else the entry is created but
//    not set up, as the table's rules say;
//  - a mixer's inputs must be earlier slots 1 to k - 1 (0: none), so no mixer can reach itself;
//    an entry naming its own slot, a later slot or a slot outside 1 to 64 is refused;
//  - keys outside 1 to 64 are ignored;
//  - values are limited to what keeps a voice's output finite: decibel gains to +-maxDecibels,
//    gain factors and drives to +-maxFactor, state-variable qualities to minQuality..maxQuality,
//    sampler frequencies to 1 Hz..20 kHz.
// Each refusal is described (fault) for the script console.
//
// Threads: the reader runs inside a protected call under the script lock, on the thread of the
// callback that filled the table. Reading allocates nothing.

#include "model/VoiceDescription.h"

struct lua_State;

namespace VoiceDescriptionReader
{
/** Reads the table at the stack index into the description (cleared first; nothing more when it
    is not a table), without metamethods. fault receives the first refusal. */
void read (lua_State* L, int tableIndex, VoiceDescription& description, VoiceDescription::Fault& fault);
} // namespace VoiceDescriptionReader
