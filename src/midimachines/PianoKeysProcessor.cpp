#include "midimachines/PianoKeysProcessor.h"

PianoKeysProcessor::PianoKeysProcessor()
    : MidiProcessor (keyboardView)
{
}

PianoKeysProcessor::~PianoKeysProcessor() = default;
