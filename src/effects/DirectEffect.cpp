/*
 * Hands the pass-through effect's name and type name to Effect.
 */
#include "effects/DirectEffect.h"

DirectEffect::DirectEffect()
    : Effect ("Direct", "Direct throughput")
{
}

DirectEffect::~DirectEffect() = default;
