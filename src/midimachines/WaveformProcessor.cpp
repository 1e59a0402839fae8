/*
 * Only selects the waveform editor; the base does all processing.
 */
#include "midimachines/WaveformProcessor.h"

WaveformProcessor::WaveformProcessor()
    : MidiProcessor (EditorKind::waveform)
{
}

WaveformProcessor::~WaveformProcessor() = default;
