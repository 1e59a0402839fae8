#include "rack/EffectModules.h"

#include "effects/AmpEffect.h"
#include "effects/ChorusEffect.h"
#include "effects/DelayEffect.h"
#include "effects/DirectEffect.h"
#include "effects/FlangerEffect.h"
#include "effects/SD1Effect.h"
#include "rack/ModuleRegistry.h"

namespace
{
ModuleRegistry::Maker makeAmp (AmpKind kind)
{
    return [kind] (const ModuleContext&) { return VSTHostProcessor::Ptr (new AmpEffect (kind)); };
}

ModuleRegistry::Maker makePedal (OverdriveKind kind)
{
    return [kind] (const ModuleContext&) { return VSTHostProcessor::Ptr (new SD1Effect (kind)); };
}
} // namespace

void registerEffects (ModuleRegistry& registry)
{
    using Step = ModuleRegistry::CatalogueStep;
    constexpr auto exact = ModuleRegistry::NameMatch::exact;

    // The factory's row 18. The effect list's built-in part runs "Varu Dorezizoz", "Duzu Razedava
    // ZA", "Direct", "Tube Amp", "Solid State Amp", "VD1 Overdrive", "VS9 Screamer", "Chorus",
    // "Delay", "Flanger": each effect takes its position in that order.
    registry.addBuiltIn ({ 18, { "Direct" }, exact, ModuleRegistry::makerOf<DirectEffect>(), Step::effects, 3 });

    // The amps: "Vorn Amp" is made by name only; "Tube Amp (HQ)" makes the same module as
    // "Tube Amp", which names itself "Tube Amp" either way.
    registry.addBuiltIn ({ 19, { "Vorn Amp" }, exact, makeAmp (AmpKind::vorn), std::nullopt, 0 });
    registry.addBuiltIn ({ 20, { "Tube Amp", "Tube Amp (HQ)" }, exact, makeAmp (AmpKind::tube), Step::effects, 4 });
    registry.addBuiltIn ({ 21, { "Solid State Amp" }, exact, makeAmp (AmpKind::solidState), Step::effects, 5 });

    // The overdrive pedals.
    registry.addBuiltIn ({ 22, { "VD1 Overdrive" }, exact, makePedal (OverdriveKind::sd1), Step::effects, 6 });
    registry.addBuiltIn ({ 23, { "VS9 Screamer" }, exact, makePedal (OverdriveKind::ts9), Step::effects, 7 });

    // The delay-line effects.
    registry.addBuiltIn ({ 24, { "Delay" }, exact, ModuleRegistry::makerOf<DelayEffect>(), Step::effects, 9 });
    registry.addBuiltIn ({ 25, { "Flanger" }, exact, ModuleRegistry::makerOf<FlangerEffect>(), Step::effects, 10 });
    registry.addBuiltIn ({ 26, { "Chorus" }, exact, ModuleRegistry::makerOf<ChorusEffect>(), Step::effects, 8 });
}
