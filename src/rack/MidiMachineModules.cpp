/*
 * Fills the registry with one entry per MIDI machine or tool: its row in the factory, the names it
 * answers to and how they are compared, a function that makes it, and the catalogue step and
 * position it is listed at. No machine is constructed during registration; the makers run later,
 * with the context of that moment.
 */
#include "rack/MidiMachineModules.h"

#include "midimachines/ArpeggiatorProcessor.h"
#include "midimachines/BassMidiProcessor.h"
#include "midimachines/BasslineMidiProcessor.h"
#include "midimachines/ChordWheelProcessor.h"
#include "midimachines/FrequencyResponseProcessor.h"
#include "midimachines/MidiMonitorProcessor.h"
#include "midimachines/OscilloscopeProcessor.h"
#include "midimachines/PianoKeysProcessor.h"
#include "midimachines/PolyTuneProcessor.h"
#include "midimachines/SustainMidiProcessor.h"
#include "midimachines/TransposeMidiProcessor.h"
#include "midimachines/WaveformProcessor.h"
#include "rack/ModuleRegistry.h"

namespace
{
// Serves the machines whose constructor takes the edition. The lambda captures nothing and reads
// the edition when it is called, so the context passed for that making decides it, not the one in
// force at registration.
template <typename Machine>
ModuleRegistry::Maker makeForEdition()
{
    return [] (const ModuleContext& context) { return VSTHostProcessor::Ptr (new Machine (context.edition)); };
}
} // namespace

void registerMidiMachines (ModuleRegistry& registry)
{
    using Step = ModuleRegistry::CatalogueStep;
    constexpr auto anyCase = ModuleRegistry::NameMatch::anyCase;

    // The factory's rows 6 to 17; the MIDI machine list holds the first four machines in the
    // order Bassline, Transposer, Sustain, Arpeggiator, and the tool list five of the tools.
    registry.addBuiltIn (
        { 6, { "Sustain" }, anyCase, ModuleRegistry::makerOf<SustainMidiProcessor>(), Step::midiMachines, 3 });
    registry.addBuiltIn (
        { 7, { "Transposer" }, anyCase, ModuleRegistry::makerOf<TransposeMidiProcessor>(), Step::midiMachines, 2 });
    registry.addBuiltIn (
        { 8, { "Bassline" }, anyCase, makeForEdition<BasslineMidiProcessor>(), Step::midiMachines, 1 });
    registry.addBuiltIn (
        { 9, { "Arpeggiator" }, anyCase, ModuleRegistry::makerOf<ArpeggiatorProcessor>(), Step::midiMachines, 4 });
    // Without a step the machine stays out of the catalogue's lists and is made by name only, so
    // its position 0 orders nothing.
    registry.addBuiltIn ({ 10, { "Bassline only" }, anyCase, makeForEdition<BassMidiProcessor>(), std::nullopt, 0 });
    // The tools' positions differ from their rows and give the order Poly Tuner, Chord Wheel,
    // Keyboard, Waveform, MIDI Monitor.
    registry.addBuiltIn (
        { 11, { "MIDI Monitor" }, anyCase, ModuleRegistry::makerOf<MidiMonitorProcessor>(), Step::tools, 5 });
    registry.addBuiltIn (
        { 12, { "Poly Tuner" }, anyCase, ModuleRegistry::makerOf<PolyTuneProcessor>(), Step::tools, 1 });
    registry.addBuiltIn (
        { 13, { "Chord Wheel" }, anyCase, ModuleRegistry::makerOf<ChordWheelProcessor>(), Step::tools, 2 });
    registry.addBuiltIn ({ 14, { "Waveform" }, anyCase, ModuleRegistry::makerOf<WaveformProcessor>(), Step::tools, 4 });
    // Either name makes the same machine, from a single entry.
    registry.addBuiltIn (
        { 15, { "Keyboard", "Piano Keys" }, anyCase, ModuleRegistry::makerOf<PianoKeysProcessor>(), Step::tools, 3 });
    registry.addBuiltIn (
        { 16, { "Oscilloscope" }, anyCase, ModuleRegistry::makerOf<OscilloscopeProcessor>(), std::nullopt, 0 });
    registry.addBuiltIn ({ 17,
                           { "Frequency Response" },
                           anyCase,
                           ModuleRegistry::makerOf<FrequencyResponseProcessor>(),
                           std::nullopt,
                           0 });
}
