#pragma once

// The Standalone application's own settings: JUCE's Standalone window keeps the audio device
// set-up, the input-mute switch, the window position and the last state file in a properties
// file. It lives beside the plug-in's settings, in the user configuration folder's maker folder
// ($XDG_CONFIG_HOME/Pelvanore), as "<product> Standalone.settings", never in ~/.config itself.
//
// The program listens to its input: a Standalone started for the first time hears it. JUCE's
// window mutes the input until the user unmutes it, to avoid feedback through speakers; here the
// input starts unmuted, and a choice the user made later (the window's "Mute audio input" switch,
// kept under shouldMuteInputKey) stays as it was.
//
// Message thread.

#include <juce_data_structures/juce_data_structures.h>

namespace StandaloneSettings
{
/** The key JUCE's Standalone window keeps its input-mute switch under. */
inline constexpr const char* shouldMuteInputKey = "shouldMuteInput";

/** The storage options of the Standalone's settings file for this product. */
juce::PropertiesFile::Options makeOptions (const juce::String& productName);

/** Makes the input heard when no choice is stored; a stored choice stays. True when it stored
    the choice (a first start). */
bool hearInputUnlessChosen (juce::PropertySet& settings);
} // namespace StandaloneSettings
