#pragma once

// The user's settings file and the user folders beside it. The settings are a JUCE properties
// file (rack/SettingsOptions.h, keys in rack/SettingsKeys.h); every user folder (patches, MIDI
// machines, sound banks, the log) lives in the folder that holds it.
//
// Message thread.

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class UserSettings
{
public:
    /** Opens the product's settings file and makes its folder when missing. */
    explicit UserSettings (const juce::String& productName);

    /** The settings; valid as long as this object. */
    juce::PropertiesFile& getProperties() const;

    /** The folder that holds the settings file. */
    juce::File getBaseFolder() const;

    /** The named user folder beside the settings file (the base folder itself for the empty
        name), made with its parents when missing. "Patches" is the setting "patchesFolder" when
        that names an existing folder, else "BassPatches" in the bass edition. */
    juce::File getUserFolder (const juce::String& name) const;

    /** True when the setting "eula-plugin" holds the version. */
    bool isEulaAccepted (const juce::String& version) const;
    void setEulaAccepted (const juce::String& version);

    /** The patch the next start loads (defaultName when none is named), which the file on disk
        then stops naming while the plug-in runs: a run that ends without a clean save (a crash
        while loading a patch) starts the next time with the default. The settings in memory
        keep the name. */
    juce::String takeStartupPatch (const juce::String& defaultName);

    /** Writes the settings file. */
    void save();

    /** Empty, or the sentence that says why the settings file was not read when it was opened
        (makeSettingsOptions() keeps such a file aside); the controller logs it. */
    const juce::String& getOpeningProblem() const noexcept { return openingProblem; }

private:
    juce::String openingProblem;
    std::unique_ptr<juce::ApplicationProperties> settings;
};
