#pragma once

// The user's settings file and the user folders beside it. The settings are a settings file in
// JUCE's properties-file form (rack/settings/SettingsOptions.h, keys in
// rack/settings/SettingsKeys.h); every user folder (patches, MIDI machines, sound banks, the log)
// lives in the folder that holds it.
//
// Opening never loses the user's file and never trusts its values:
//  - a file that exists but is not read exactly (garbage, truncated XML, empty, another root
//    element, XML the checks refuse, text that is not exactly UTF-8 or declares another encoding,
//    a name or value that is no UTF-8 or holds a document the checks refuse, a compressed form
//    that is no whole zlib stream, a binary form cut short or announcing a negative number of
//    values: see rack/settings/SettingsFile.h) is moved aside as "<name>.settings.unreadable" (or
//    "... 2.unreadable" and so on when one is there already), the log says why, and the settings
//    start from their defaults; when it cannot be moved, it is left as it is and never saved
//    over; the same holds for the file as a save finds it on disk, which is then set aside and
//    replaced by this instance's settings; a folder in the file's place is said to be one, and the
//    settings start from their defaults;
//  - every stored number is read through its range (rack/settings/SettingsValues.h), every other
//    text must be no longer than its setting may hold (rack/settings/SettingsTexts.h), and a
//    stored patch name must name a file inside the patches folder, in it or in a sub-folder of it
//    (PatchLibrary::isListableName()), each of its parts a name the file system holds: a refused
//    value is removed, so the setting's default holds, the log says so (showing only the value's
//    beginning) and the bad value is not saved back.
// What happened is kept as log lines (takeLogLines()) and, for what the user should hear once, as
// notices (getNotices()).
//
// Several instances of the plug-in (in one host or in several processes) share the file, each
// with its own copy in memory. A save therefore writes only what this instance changed since it
// opened the file or last saved it: under a lock on "<name>.settings.lock" it reads the file as it
// is now on disk, sets or removes the keys this instance changed, and writes the result. A value
// another instance saved meanwhile stays, unless this instance changed the same key.
//
// Message thread.

#include "rack/settings/SettingsFile.h"

#include <memory>

class UserSettings
{
public:
    static constexpr int saveLockTimeoutMs = 2000;

    /** Opens the product's settings file, makes its folder when missing, moves an unreadable
        file aside and removes refused values. */
    explicit UserSettings (const juce::String& productName);

    /** Saves what this instance changed and not yet saved. */
    ~UserSettings();

    /** The settings; valid as long as this object. */
    SettingsFile& getProperties() const;

    /** The folder that holds the settings file. */
    juce::File getBaseFolder() const;

    /** The named user folder beside the settings file (the base folder itself for the empty
        name), made with its parents when missing. "Patches" is the setting "patchesFolder" when
        that names an existing folder, else "BassPatches" in the bass edition. */
    juce::File getUserFolder (const juce::String& name) const;

    /** True when the setting "eula-plugin" holds the version. */
    bool isEulaAccepted (const juce::String& version) const;
    void setEulaAccepted (const juce::String& version);

    /** The patch the start-up loads: the setting "patch", or defaultName when it names none. */
    juce::String getStartupPatch (const juce::String& defaultName) const;

    /** Sets the value so that the next save writes it even where this instance saved the same
        value before and another instance has saved another one since: the choice made last, in
        any instance, is what the file keeps. */
    void setValueToSave (const juce::String& key, const juce::String& value);

    /** Writes this instance's changes into the file (see the class comment). False when the file
        could not be written (a full disk, a read-only folder, a folder in its place, an unreadable
        file that is kept): the log lines say so and why ("Error: could not save the settings file
        <path>: <reason>"), the user is told once, and the changes stay pending for a later save. */
    bool save();

    /** Where an unreadable settings file went; empty when the file read (or was missing). */
    const juce::File& getUnreadableFile() const noexcept { return unreadableFile; }

    /** The lines the opening and the saves have to log, once: each call hands them over and
        forgets them. */
    juce::StringArray takeLogLines();

    /** What the user should be told about the settings, each once (in this instance's life). */
    const juce::StringArray& getNotices() const noexcept { return notices; }

private:
    enum class Moment
    {
        opening, // the settings start from their defaults
        saving   // this instance's settings replace the file
    };

    /** Moves the file aside (reason, when given, says why it may not be read) and logs it; when
        it cannot be moved, the settings are never saved and the answer is false. */
    bool setAsideUnreadableFile (const juce::File& file, const juce::String& reason, Moment moment);

    /** save() without saying that it failed: why it failed. */
    juce::Result writeChanges();
    void removeRefusedValues();

    std::unique_ptr<SettingsFile> settings;

    // The values as they are on disk, as far as this instance knows: what it read, and what it
    // wrote since. A save writes the keys whose value differs from these.
    juce::StringPairArray savedValues { false }; // keys with case, as the settings keep them
    bool saveRefused = false;                    // an unreadable file could not be moved aside: never write over it
    juce::String toldSaveProblem;                // why saves fail, when a notice has said so already

    juce::File unreadableFile;
    juce::StringArray logLines;
    juce::StringArray notices;
};
