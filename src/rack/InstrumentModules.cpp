#include "rack/InstrumentModules.h"

#include "instruments/engine/DX10Synth.h"
#include "instruments/engine/EPianoSynth.h"
#include "instruments/engine/JX10Synth.h"
#include "instruments/engine/PianoSynth.h"
#include "instruments/pad/Nimbrello2Synth.h"
#include "rack/ModuleRegistry.h"

void registerInstruments (ModuleRegistry& registry)
{
    using Step = ModuleRegistry::CatalogueStep;
    constexpr auto exact = ModuleRegistry::NameMatch::exact;

    // Row 1: the pad synthesizer, made by name only (the catalogue does not list it). Making it
    // starts nothing: its bank is generated once it is prepared for a slot.
    registry.addBuiltIn (
        { 1, { Nimbrello2Synth::moduleName }, exact, ModuleRegistry::makerOf<Nimbrello2Synth>(), std::nullopt, 0 });

    // The factory's rows 2 to 5; the instrument list opens with the electric piano, the piano, the
    // JX10 and the FM synthesizer.
    registry.addBuiltIn ({ 2,
                           { "mda Piano", PianoSynth::moduleName },
                           exact,
                           ModuleRegistry::makerOf<PianoSynth>(),
                           Step::instruments,
                           2 });
    registry.addBuiltIn ({ 3,
                           { "mda ePiano", EPianoSynth::moduleName },
                           exact,
                           ModuleRegistry::makerOf<EPianoSynth>(),
                           Step::instruments,
                           1 });
    registry.addBuiltIn ({ 4,
                           { "mda JX10", JX10Synth::moduleName },
                           exact,
                           ModuleRegistry::makerOf<JX10Synth>(),
                           Step::instruments,
                           3 });
    registry.addBuiltIn ({ 5,
                           { "mda DX10", DX10Synth::moduleName },
                           exact,
                           ModuleRegistry::makerOf<DX10Synth>(),
                           Step::instruments,
                           4 });
}
