/*
 * Hands the EngineSynth base its names and a new JX10Engine.
 */
#include "instruments/engine/JX10Synth.h"

JX10Synth::JX10Synth()
    : EngineSynth (moduleName, moduleTypeName, std::make_unique<JX10Engine>())
{
}
