#pragma once

// The sampled piano in the rack's instrument slot: "MDA Piano", type "Piano", the generic
// parameter editor; an EngineSynth around PianoEngine (8 programs, 12 parameters, a state of 76
// bytes).
//
// Threads: as EngineSynth; constructed on the message thread.

#include "instruments/engine/EngineSynth.h"
#include "instruments/engine/PianoEngine.h"

class PianoSynth : public EngineSynth
{
public:
    static constexpr const char* moduleName = "MDA Piano";
    static constexpr const char* moduleTypeName = "Piano";

    PianoSynth();

    PianoEngine& getEngine() noexcept { return static_cast<PianoEngine&> (getSynthEngine()); }
};
