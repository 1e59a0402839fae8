#include "rack/BuiltInModules.h"

#include "rack/EffectModules.h"
#include "rack/HostedModules.h"
#include "rack/ImpulseResponseModules.h"
#include "rack/InstrumentModules.h"
#include "rack/LuaMachineModules.h"
#include "rack/MidiMachineModules.h"
#include "rack/NativeEffectModules.h"
#include "rack/SfzBankModules.h"

namespace
{
ModuleRegistry makeRegistry()
{
    ModuleRegistry registry;
    registerMidiMachines (registry);
    registerInstruments (registry);
    registerEffects (registry);
    registerImpulseResponses (registry);
    registerLuaMachines (registry);
    registerSfzBanks (registry);
    registerHostedModules (registry);
    registerNativeEffects (registry);
    return registry;
}
} // namespace

const ModuleRegistry& getModuleRegistry()
{
    static const ModuleRegistry registry = makeRegistry();
    return registry;
}
