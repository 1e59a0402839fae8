/*
 * Hands EngineSynth the module's names and a newly made PianoEngine.
 */
#include "instruments/engine/PianoSynth.h"

PianoSynth::PianoSynth()
    : EngineSynth (moduleName, moduleTypeName, std::make_unique<PianoEngine>())
{
}
