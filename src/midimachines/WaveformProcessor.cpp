#include "midimachines/WaveformProcessor.h"

WaveformProcessor::WaveformProcessor()
    : MidiProcessor (waveformView)
{
}

WaveformProcessor::~WaveformProcessor() = default;
