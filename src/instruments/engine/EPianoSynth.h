#pragma once

// The electric piano in the rack's instrument slot: "MDA E-Piano", type "E-Piano/Rhodes", the
// generic parameter editor; an EngineSynth around mdaEPiano (5 programs, 12 parameters, a state
// of 76 bytes). The program's default instrument.
//
// Threads: as EngineSynth; constructed on the message thread.

#include "instruments/engine/EngineSynth.h"
#include "instruments/engine/mdaEPiano.h"

class EPianoSynth : public EngineSynth
{
public:
    static constexpr const char* moduleName = "MDA E-Piano";
    static constexpr const char* moduleTypeName = "E-Piano/Rhodes";

    EPianoSynth();

    mdaEPiano& getEngine() noexcept { return static_cast<mdaEPiano&> (getSynthEngine()); }
};
