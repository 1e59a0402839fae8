#pragma once

// "Duzu Razedava ZA": the harmonic equaliser effect bound to the DeepEQModule compiled into the
// program (no library, no module path). It boosts or cuts harmonics 1 to 8 of every recognised
// note; its programs are "Natural" (the signal unchanged), "Harmonic", "Feedback" and "Pluck".
// Each effect owns its own module instance, so a second effect, a slot change or the catalogue's
// temporary instance leaves the settings of an effect in use as they are.
//
// Threads: as ScriptedEQXEffect.

#include "effects/native/DeepEQModule.h"
#include "effects/native/ScriptedEQXEffect.h"

class DeepEQEffect : public ScriptedEQXEffect
{
public:
    static constexpr const char* effectName = "Duzu Razedava ZA";

    /** instrumentMode: ScriptedEffect::instrumentModeOf (the edition). */
    explicit DeepEQEffect (uint8_t instrumentMode);
    ~DeepEQEffect() override;

    DeepEQModule& getDeepEQModule() noexcept { return static_cast<DeepEQModule&> (getModule()); }

private:
    JUCE_DECLARE_NON_COPYABLE (DeepEQEffect)
};
