#include "effects/DirectEffect.h"

DirectEffect::DirectEffect()
    : Effect ("Direct", "Direct throughput")
{
    editorType = genericEditor;
}

DirectEffect::~DirectEffect() = default;
