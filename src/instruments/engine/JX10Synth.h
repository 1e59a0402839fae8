#pragma once

// The JX10 synthesizer in the rack's instrument slot: "JX10 AM Synth", type "JX10 AM Synth", the
// generic parameter editor; an EngineSynth around JX10Engine (45 programs, 24 parameters, a state
// of 124 bytes).
//
// Threads: as EngineSynth; constructed on the message thread.

#include "instruments/engine/EngineSynth.h"
#include "instruments/engine/JX10Engine.h"

class JX10Synth : public EngineSynth
{
public:
    static constexpr const char* moduleName = "JX10 AM Synth";
    static constexpr const char* moduleTypeName = "JX10 AM Synth";

    JX10Synth();

    JX10Engine& getEngine() noexcept { return static_cast<JX10Engine&> (getSynthEngine()); }
};
