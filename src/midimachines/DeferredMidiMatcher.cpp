/*
 * Gives the pure virtual destructor the body that derived destructors call.
 */
#include "midimachines/DeferredMidiMatcher.h"

MidiMatcher::~MidiMatcher() = default;

DeferredMidiMatcher::DeferredMidiMatcher() = default;

DeferredMidiMatcher::~DeferredMidiMatcher() = default;
