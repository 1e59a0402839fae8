#include "rack/EffectModules.h"

#include "effects/ChorusEffect.h"
#include "effects/DelayEffect.h"
#include "effects/DirectEffect.h"
#include "effects/FlangerEffect.h"
#include "rack/ModuleRegistry.h"

namespace
{
template <typename EffectType>
ModuleRegistry::Maker make()
{
    return [] (const ModuleContext&) { return VSTHostProcessor::Ptr (new EffectType()); };
}
} // namespace

void registerEffects (ModuleRegistry& registry)
{
    using Step = ModuleRegistry::CatalogueStep;
    constexpr auto exact = ModuleRegistry::NameMatch::exact;

    // The factory's row 18. The effect list's built-in part runs "Varu Dorezizoz", "Duzu Razedava
    // ZA", "Direct", "Tube Amp", "Solid State Amp", "VD1 Overdrive", "VS9 Screamer", "Chorus",
    // "Delay", "Flanger": each effect takes its position in that order.
    registry.addBuiltIn ({ 18, { "Direct" }, exact, make<DirectEffect>(), Step::effects, 3 });

    // The delay-line effects.
    registry.addBuiltIn ({ 24, { "Delay" }, exact, make<DelayEffect>(), Step::effects, 9 });
    registry.addBuiltIn ({ 25, { "Flanger" }, exact, make<FlangerEffect>(), Step::effects, 10 });
    registry.addBuiltIn ({ 26, { "Chorus" }, exact, make<ChorusEffect>(), Step::effects, 8 });
}
