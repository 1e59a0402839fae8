#include "midimachines/PolyTuneProcessor.h"

PolyTuneProcessor::PolyTuneProcessor()
    : MidiProcessor (polyTunerView)
{
}

PolyTuneProcessor::~PolyTuneProcessor() = default;
