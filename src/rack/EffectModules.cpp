#include "rack/EffectModules.h"

#include "effects/DirectEffect.h"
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
}
