#pragma once

// The Standalone application's own settings: JUCE's Standalone window keeps the audio device
// set-up, the input-mute switch, the window position and the last state file in a settings file.
// It lives beside the plug-in's settings, in the user configuration folder's maker folder
// ($XDG_CONFIG_HOME/Pelvanore), as "<product> Standalone.settings", never in ~/.config itself. It
// is read as the plug-in's settings are (rack/settings/SettingsFile.h), never by JUCE's parser, and
// a change is saved a few seconds after it is made.
//
// JUCE's window reads the audio device set-up back as XML with JUCE's own parser: what it finds
// there is the set-up the reader of outside XML read, written again by JUCE's writer, and nothing
// when the reader refuses it (the devices then start as they would the first time).
//
// The program listens to its input: a Standalone started for the first time hears it. JUCE's
// window mutes the input until the user unmutes it, to avoid feedback through speakers; here the
// input starts unmuted, and a choice the user made later (the window's "Mute audio input" switch,
// kept under shouldMuteInputKey) stays as it was.
//
// Message thread.

#include "rack/settings/SettingsFile.h"

#include <memory>

namespace StandaloneSettings
{
/** The key JUCE's Standalone window keeps its input-mute switch under. */
inline constexpr const char* shouldMuteInputKey = "shouldMuteInput";

/** The key JUCE's Standalone window keeps the audio device set-up under, as XML. */
inline constexpr const char* audioSetupKey = "audioSetup";

/** A change is saved this long after it is made (JUCE's properties file waited as long). */
inline constexpr int millisecondsBeforeSaving = 3000;

/** The Standalone's settings file for this product (which may not exist). */
juce::File getFile (const juce::String& productName);

/** The Standalone's settings for this product, read from its file. A file that is not read
    exactly gives none, and is set aside as the plug-in's settings file is ("<name>.unreadable"),
    so that no save writes over it; when it cannot be set aside, the settings are never saved over
    it. What happened is added to logLines, for the plug-in's log. */
std::unique_ptr<SettingsFile> open (const juce::String& productName, juce::StringArray& logLines);

/** Makes the input heard when no choice is stored; a stored choice stays. True when it stored
    the choice (a first start). */
bool hearInputUnlessChosen (juce::PropertySet& settings);
} // namespace StandaloneSettings
