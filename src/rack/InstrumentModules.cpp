#include "rack/InstrumentModules.h"

#include "instruments/engine/EPianoSynth.h"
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

    // The factory's rows 2 and 3; the instrument list opens with the electric piano, then the piano.
    registry.addBuiltIn (
        { 2, { "mda Piano", PianoSynth::moduleName }, exact, make<PianoSynth>(), Step::instruments, 2 });
    registry.addBuiltIn (
        { 3, { "mda ePiano", EPianoSynth::moduleName }, exact, make<EPianoSynth>(), Step::instruments, 1 });
}
