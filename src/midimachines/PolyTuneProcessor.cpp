/*
 * Supplies only the tuner editor kind; block processing is inherited.
 */
#include "midimachines/PolyTuneProcessor.h"

PolyTuneProcessor::PolyTuneProcessor()
    : MidiProcessor (EditorKind::polyTuner)
{
}

PolyTuneProcessor::~PolyTuneProcessor() = default;
