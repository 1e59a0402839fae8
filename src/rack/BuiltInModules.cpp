#include "rack/BuiltInModules.h"

#include "rack/EffectModules.h"
#include "rack/InstrumentModules.h"
#include "rack/LuaMachineModules.h"
#include "rack/MidiMachineModules.h"

namespace
{
ModuleRegistry makeRegistry()
{
    ModuleRegistry registry;
    registerMidiMachines (registry);
    registerInstruments (registry);
    registerEffects (registry);
    registerLuaMachines (registry);
    return registry;
}
} // namespace

const ModuleRegistry& getModuleRegistry()
{
    static const ModuleRegistry registry = makeRegistry();
    return registry;
}
