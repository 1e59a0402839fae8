#include "rack/InstrumentModules.h"

#include "instruments/engine/DX10Synth.h"
#include "instruments/engine/EPianoSynth.h"
#include "instruments/engine/JX10Synth.h"
#include "instruments/engine/PianoSynth.h"
#include "rack/ModuleRegistry.h"

namespace
{
template <typename Instrument>
ModuleRegistry::Maker make()
{
    return [] (const ModuleContext&) { return VSTHostProcessor::Ptr (new Instrument()); };
}
} // namespace

void registerInstruments (ModuleRegistry& registry)
{
    using Step = ModuleRegistry::CatalogueStep;
    constexpr auto exact = ModuleRegistry::NameMatch::exact;

    // The factory's rows 2 to 5; the instrument list opens with the electric piano, the piano, the
    // JX10 and the FM synthesizer.
    registry.addBuiltIn (
        { 2, { "mda Piano", PianoSynth::moduleName }, exact, make<PianoSynth>(), Step::instruments, 2 });
    registry.addBuiltIn (
        { 3, { "mda ePiano", EPianoSynth::moduleName }, exact, make<EPianoSynth>(), Step::instruments, 1 });
    registry.addBuiltIn ({ 4, { "mda JX10", JX10Synth::moduleName }, exact, make<JX10Synth>(), Step::instruments, 3 });
    registry.addBuiltIn ({ 5, { "mda DX10", DX10Synth::moduleName }, exact, make<DX10Synth>(), Step::instruments, 4 });
}
