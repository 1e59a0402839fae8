/*
 * Creates the DX10 engine and hands its ownership to EngineSynth.
 */
#include "instruments/engine/DX10Synth.h"

DX10Synth::DX10Synth()
    : EngineSynth (moduleName, moduleTypeName, std::make_unique<DX10>())
{
}
