#pragma once

// The FM synthesizer in the rack's instrument slot: "DX10 FM Synth", type "DX10 FM Synth", the
// generic parameter editor; an EngineSynth around DX10 (22 programs, 16 parameters, a state of
// 92 bytes).
//
// Threads: as EngineSynth; constructed on the message thread.

#include "instruments/engine/DX10.h"
#include "instruments/engine/EngineSynth.h"

class DX10Synth : public EngineSynth
{
public:
    static constexpr const char* moduleName = "DX10 FM Synth";
    static constexpr const char* moduleTypeName = "DX10 FM Synth";

    DX10Synth();

    DX10& getEngine() noexcept { return static_cast<DX10&> (getSynthEngine()); }
};
