/*
 * Supplies only the keyboard editor kind; block processing is inherited.
 */
#include "midimachines/PianoKeysProcessor.h"

PianoKeysProcessor::PianoKeysProcessor()
    : MidiProcessor (EditorKind::keyboard)
{
}

PianoKeysProcessor::~PianoKeysProcessor() = default;
