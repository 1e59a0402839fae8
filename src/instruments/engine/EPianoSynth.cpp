/*
 * Hands a new mdaEPiano to EngineSynth, which owns it from then on.
 */
#include "instruments/engine/EPianoSynth.h"

EPianoSynth::EPianoSynth()
    : EngineSynth (moduleName, moduleTypeName, std::make_unique<mdaEPiano>())
{
}
