#pragma once

// The fifteen numbered controls of the controller: their table (id, name, default, range) and the
// normalised form of each control, a float that is 0 to 1 for values inside its range, with its
// inverse. The host parameters are the first numHostParameters controls (parameter index = id);
// control 14, "tuning", has no normalised form. A host parameter's ID, which hosts store with
// their projects and automation, is made from the control's name (getParameterId()).
//
// The conversions are pure: they take the value a patch stores for a control (a float or an int,
// read here as a double) and give its normalised form, or take a normalised value and give the
// value to store. The controller keeps the stored values in its patch tree and applies them.
//
// Threads: the table is built before first use and read-only afterwards, except for the
// noise-gate default, which the bass edition's controller constructor sets once (to 0.4) on the
// message thread; every function here may be called from any thread.

#include <juce_core/juce_core.h>

#include <array>

/** One record of the control table. */
struct ControlDefinition
{
    int id;
    juce::String name;  // lower case, words separated by one space
    float defaultValue; // used when the patch tree holds no value
    int minimum;
    int maximum;
};

/** How a value applied through the normalised path is stored in the patch tree. */
enum class ControlStorage
{
    floatValue,
    intValue,
    none // "tuning": nothing is stored through the normalised path
};

namespace Controls
{
enum Id
{
    noiseGate = 0,
    polyphony = 1,
    velocityGain = 2,
    velocityTone = 3,
    velocityCurve = 4,
    pitchBends = 5,
    pitchBendRange = 6,
    afterTouch = 7,
    legato = 8,
    instrumentGain = 9,
    ampGain = 10,
    masterMix = 11,
    masterSync = 12,
    masterGain = 13,
    tuning = 14
};

constexpr int numControls = 15;
constexpr int numHostParameters = 14; // ids 0 to 13

constexpr float builtInNoiseGateDefault = 0.15f; // also the level for a negative noise gate
constexpr float bassNoiseGateDefault = 0.4f;
constexpr float unchangedTolerance = 1.0e-6f; // normalised values this close are equal
constexpr float maxSyncMs = 20.0f;
constexpr int maxLegatoMs = 1000;
constexpr int polyphonicVoices = 5; // what the normalised polyphony switch stores

/** The table in its stored order (which is not id order). */
const std::array<ControlDefinition, numControls>& getTable();

/** The first record of the table with this id, or null. */
const ControlDefinition* find (int id);

/** The host parameter ID of a control: its name with every space as "_" ("noise_gate",
    "pitch_bend_range"). Each is unique and a valid LV2 symbol (a letter or "_", then letters,
    digits and "_"), so LV2 hosts see one port per control; it never changes, since hosts keep
    it in their projects. Empty for ids not in the table. */
juce::String getParameterId (int id);

/** The bass edition's controller sets the noise-gate default to 0.4. Message thread. */
void setNoiseGateDefault (float value);

/** How the normalised path stores the control. */
ControlStorage getStorage (int id);

/** The normalised form of a stored value: F is the value as a float, I the value truncated
        towards zero, each held within its type's range. 0 for "tuning" and for ids not in the
        table. */
float normalisedFromStored (int id, double storedValue, bool bassEdition);

/** A stored value as a restored patch applies it: held within the control's range, and a
    negative noise gate as builtInNoiseGateDefault. A value outside the range comes only from a
    patch file or a host's state. The value unchanged for "tuning" and ids not in the table. */
double clampStored (int id, double storedValue);

/** The value the normalised path stores for a normalised value v (unclamped). Undefined for
        "tuning" and ids not in the table (0). */
double storedFromNormalised (int id, float v);
} // namespace Controls
