#pragma once

// How a frame looks to a script: the arguments of OnFrame (the notes array of the machine's notes,
// the frame table of the analysis values, the voice table) and of OnVoiceFrame (the played note's
// table, the voice table and its extra table), and what OnVoiceFrame's note table hands back to the
// note's renderer. Every table is the one anchored in the script's references, refilled on each
// call (a table the script replaced through the registry is made again), so that a steady script
// allocates nothing; the notes array alone is new each frame.
//
// Threads: under the script lock, on the render thread; inside a protected call but for
// readVoiceTable(), which makes its own.

#include "midimachines/lua/LuaInterpreter.h"
#include "midimachines/lua/ScriptReferences.h"
#include "midimachines/lua/TarvexAPI.h"
#include "model/TarvexFrame.h"
#include "model/VoiceDescription.h"

namespace FrameTables
{
/** Pushes OnFrame's arguments: the first ScriptReferences::maxFrameNotes notes of the frame (none
    when it is null), the frame table with the values, and the voice table; answers their count. */
int pushFrameArguments (lua_State* L, ScriptReferences& references, const TarvexFrame* frame,
                        const TarvexAPI::FrameValues& values, juce::Random& random);

/** Pushes OnVoiceFrame's arguments: the note's table, the voice table and the extra table; answers
    their count. */
int pushVoiceFrameArguments (lua_State* L, ScriptReferences& references, const TrackedNote& note, float frameDurationMs,
                             juce::Random& random);

/** After OnVoiceFrame: hands the note table's finite "reassignPitch" and its positive
    "samplePosition" (ms, applied once: the key is set to 0) to the note's renderer, if it has one. */
void applyVoiceNote (lua_State* L, const ScriptReferences& references, TrackedNote& note);

/** After OnFrame or OnVoiceFrame, in a call of its own (outside the callback's): the voice table
    anchored by the reference read into the description (VoiceDescriptionReader), which is left
    empty when the reading fails; fault receives the first refusal. */
void readVoiceTable (LuaInterpreter& interpreter, int reference, VoiceDescription& voice,
                     VoiceDescription::Fault& fault);
} // namespace FrameTables
