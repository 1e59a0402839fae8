/*
 * Hands a new DeepEQModule to the base class, then loads its information.
 */
#include "effects/native/DeepEQEffect.h"

DeepEQEffect::DeepEQEffect (uint8_t mode)
    : ScriptedEQXEffect (effectName, mode, {}, std::make_unique<DeepEQModule>())
{
    loadModuleInfo();
}

DeepEQEffect::~DeepEQEffect() = default;
