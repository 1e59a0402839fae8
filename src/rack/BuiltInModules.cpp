#include "rack/BuiltInModules.h"

namespace
{
ModuleRegistry makeRegistry()
{
    ModuleRegistry registry;
    return registry;
}
} // namespace

const ModuleRegistry& getModuleRegistry()
{
    static const ModuleRegistry registry = makeRegistry();
    return registry;
}
