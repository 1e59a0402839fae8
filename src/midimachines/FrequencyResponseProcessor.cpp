/*
 * Passes its editor kind to the machine base, which does the processing.
 */
#include "midimachines/FrequencyResponseProcessor.h"

FrequencyResponseProcessor::FrequencyResponseProcessor()
    : MidiProcessor (EditorKind::frequencyResponse)
{
}

FrequencyResponseProcessor::~FrequencyResponseProcessor() = default;
