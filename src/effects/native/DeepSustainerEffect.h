#pragma once

// "Varu Dorezizoz": the voice effect bound to the DeepSustainerModule compiled into the program
// (no library, no module path). It reshapes every recognised note of a plucked string: sustain,
// dynamics, harmonic levels, edge and pluck tone, with a gated, low-passed transient path and a
// sub band below 80 Hz (40 Hz in the bass edition). Each effect owns its own module instance, so
// a second effect, a slot change or the catalogue's temporary instance leaves the settings of an
// effect in use as they are.
//
// Threads: as ScriptedNHXEffect.

#include "effects/native/DeepSustainerModule.h"
#include "effects/native/ScriptedNHXEffect.h"

class DeepSustainerEffect : public ScriptedNHXEffect
{
public:
    static constexpr const char* effectName = "Varu Dorezizoz";

    /** instrumentMode: ScriptedEffect::instrumentModeOf (the edition). */
    explicit DeepSustainerEffect (uint8_t instrumentMode);
    ~DeepSustainerEffect() override;

    DeepSustainerModule& getSustainerModule() noexcept { return static_cast<DeepSustainerModule&> (getModule()); }

private:
    JUCE_DECLARE_NON_COPYABLE (DeepSustainerEffect)
};
