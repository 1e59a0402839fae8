#pragma once

// Makes an effect from a native module file (a shared library in the user's "Modules" folder):
// the file is checked and opened (NativeModuleLibrary), its exports decide its kind (an
// equaliser, "EQX", or a voice module, "NHX"), and the effect of that kind is built over it, its
// parameter names collected and its "Construct" run. Every refusal comes with a message naming
// the file: no file, not a module for this system, a library the loader refuses, no "Prepare", no
// way to process, or a module that faulted while it was loaded (then quarantined).
//
// Message thread.

#include "effects/native/ScriptedEffect.h"

using ScriptedEffectPtr = juce::ReferenceCountedObjectPtr<ScriptedEffect>;

/** The effect over the module file, or null with the reason in errorMessage. instrumentMode:
    ScriptedEffect::instrumentModeOf (the edition). */
ScriptedEffectPtr loadNativeEffectModule (uint8_t instrumentMode, const juce::File& file, juce::String& errorMessage);

/** Why a module of that kind (decideNativeModuleKind) is no effect this build makes, naming the
    file; empty for a kind it makes. */
juce::String refusalOfNativeModuleKind (NativeModuleKind kind, const juce::String& fileName);

/** Names a fault signal for a message ("a memory access fault"). */
juce::String describeFaultSignal (int signal);
