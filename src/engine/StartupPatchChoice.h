#pragma once

// Which patch a start loads, as the setting "patch" keeps it: this start's and the next start's.
//
// This start's patch is decided once per controller: the patch the settings name, then the
// default patch; none (so the empty patch) when the previous start ended during its patch load,
// which the start-up patch guard finds (StartupPatchGuard says how); that is logged, and told
// once as a notice. The same decision serves the start-up's load and a host's state taken before
// that load, so that both name the same patch.
//
// The next start's patch is the one the user chose last (loaded, saved or renamed it): it is
// written to the settings file at once, so that the choice survives a start that is killed and
// wins over what overlapping instances chose before, and the observers hear of it
// (patchChosen()).
//
// Message thread.

#include "engine/InterfaceObservers.h"
#include "engine/PatchLibrary.h"
#include "engine/StartupPatchGuard.h"
#include "engine/UserSettings.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

class StartupPatchChoice
{
public:
    /** Where the choice's log lines go. */
    using LogFunction = std::function<void (const juce::String& text)>;

    /** Writes the settings file (the controller's saveSettings(), which reports a failure). */
    using SaveFunction = std::function<bool()>;

    /** settings, patches and observers must outlive this object; the guard's markers lie in the
        settings' folder, named after the product. */
    StartupPatchChoice (UserSettings& settings, const juce::String& productName, const PatchLibrary& patches,
                        juce::String defaultName, InterfaceObservers& observers, SaveFunction save, LogFunction log);

    /** The patches this start loads, in the order it tries them. Decided the first time it is
        asked, which takes the guard's markers; the same answer afterwards. */
    const juce::StringArray& getNames();

    /** Loads one patch; false, with the reason in problem, when it could not. */
    using LoadFunction = std::function<bool (const juce::String& name, juce::String& problem)>;

    /** Tries getNames() in order with loadDocument under the guard, until one loads; when none
        does (the default patch is built in, so only after an interrupted start, or as a
        safeguard), loadEmpty() (still under the guard), so that the player runs with the values
        of the controls the host sees rather than with its own initial settings. A patch that
        could not be loaded, and what is loaded in its place, is logged and told once as a
        notice, with the reason. False when no patch file was loaded. */
    bool load (const LoadFunction& loadDocument, const std::function<void()>& loadEmpty);

    /** The document of the first of getNames() that can be read, with its name; else the empty
        patch, with no name. */
    std::unique_ptr<juce::XmlElement> read (juce::String& name);

    /** What the user should be told once: a start-up load the previous start did not survive, a
        patch this start could not load. */
    const juce::StringArray& getNotices() const noexcept { return notices; }

    /** The user chose the patch: the next start loads it (see the file comment). Nothing for the
        empty name. */
    void choose (const juce::String& name);

    /** A patch file was renamed: when the next start was to load the old name, it loads the new
        one. */
    void followRename (const juce::String& oldName, const juce::String& newName);

    /** The patch in the rack as the host saves its state: the setting names it, for the next
        save of the settings file to write. Nothing for the empty name (no patch file loaded: the
        empty patch after a failed or interrupted start-up load, a host's own state), so the patch
        the user chose stays the one that starts next. */
    void noteCurrent (const juce::String& name);

private:
    /** Logs and tells that the wanted patch could not be loaded, and what this start loaded
        instead (the empty patch for the empty name). */
    void tellFallback (const juce::String& wanted, const juce::String& problem, const juce::String& loadedInstead);

    UserSettings& settings;
    const PatchLibrary& patches;
    const juce::String defaultName;
    InterfaceObservers& observers;
    const SaveFunction save;
    const LogFunction log;
    StartupPatchGuard guard;
    std::optional<juce::StringArray> names;
    juce::StringArray notices;

    JUCE_DECLARE_NON_COPYABLE (StartupPatchChoice)
};
