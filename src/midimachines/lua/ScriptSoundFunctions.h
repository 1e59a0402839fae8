#pragma once

// The script functions of sound, each a C closure whose one upvalue is the script's LuaAPI:
//  - SetRenderer (kind, variant): stores two whole numbers, which nothing in the program reads;
//  - SetSampleBank (id, source): stores a sample bank under id for the script's voices: nil
//    removes it; a function generates a bank (the generator is called with the frequency of each
//    pitch 40 to 87 and shapes its spectrum with Harmonic (frequency, amplitude, cents) and its
//    envelope with ADSR (duration, level, ...)); a name reads the first track's bank of a .tabfx
//    file in the user's "SampleBanks" folder;
//  - SetEnvelope (id, duration, level, ...): stores an envelope under id.
// Banks and envelopes go to the binding's ScriptSound; without one the functions do nothing.
//
// Safety: generating or reading a bank and storing an envelope allocate and take time, so they
// run on the message thread only (the main chunk, OnStart, OnFileLoaded): from an audio callback
// they write a console line and do nothing. A generator that raises leaves no bank (the error
// goes on to the callback); a generator cannot start another. A file name must stay inside the
// "SampleBanks" folder; a missing file, a folder or a file the reader refuses changes nothing and
// writes a console line. A script holds at most ScriptSound::maxBanks banks and maxEnvelopes
// envelopes of at most maxEnvelopePoints points; more are refused with a console line.
//
// Threads: inside the script's callbacks, under its script lock.

struct lua_State;
class LuaAPI;

namespace ScriptSoundFunctions
{
/** The folder beside the scripts folder that SetSampleBank reads from. */
inline constexpr const char* sampleBanksFolder = "SampleBanks";

constexpr int lowestGeneratedPitch = 40;
constexpr int highestGeneratedPitch = 87;

/** Registers the functions as globals of the interpreter (inside a protected call). */
void registerAll (lua_State* L, LuaAPI& api);
} // namespace ScriptSoundFunctions
