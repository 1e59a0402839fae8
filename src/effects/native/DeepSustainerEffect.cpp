/*
 * Hands a freshly made module to the base class, then loads its info.
 */
#include "effects/native/DeepSustainerEffect.h"

DeepSustainerEffect::DeepSustainerEffect (uint8_t mode)
    : ScriptedNHXEffect (effectName, mode, {}, std::make_unique<DeepSustainerModule>())
{
    loadModuleInfo();
}

DeepSustainerEffect::~DeepSustainerEffect() = default;
