#include "midimachines/FrequencyResponseProcessor.h"

FrequencyResponseProcessor::FrequencyResponseProcessor()
    : MidiProcessor (deepToneEditor)
{
}

FrequencyResponseProcessor::~FrequencyResponseProcessor() = default;
