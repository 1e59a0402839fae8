#pragma once

// The patch a start loads, decided once per controller: the patch the settings name, then the
// default patch; none (so the empty patch) when the previous start ended during its patch load,
// which the start-up patch guard finds (StartupPatchGuard says how). The same decision serves
// the start-up's load and a host's state taken before that load, so that both name the same
// patch.
//
// Message thread.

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
    /** settings and patches must outlive this object; the guard's markers lie in the settings'
        folder, named after the product. interrupted is told, once, the name of a patch whose load
        the previous start did not finish. */
    StartupPatchChoice (const UserSettings& settings, const juce::String& productName, const PatchLibrary& patches,
                        juce::String defaultName, std::function<void (const juce::String&)> interrupted);

    /** The patches a start loads, in the order it tries them. Decided the first time it is asked,
        which takes the guard's markers; the same answer afterwards. */
    const juce::StringArray& getNames();

    /** Tries getNames() in order with loadDocument under the guard, until one loads; when none
        does, loadEmpty() (still under the guard). False when no patch file was loaded. */
    bool load (const std::function<bool (const juce::String&)>& loadDocument, const std::function<void()>& loadEmpty);

    /** The document of the first of getNames() that can be read, with its name; else the empty
        patch, with no name. */
    std::unique_ptr<juce::XmlElement> read (juce::String& name);

private:
    const UserSettings& settings;
    const PatchLibrary& patches;
    const juce::String defaultName;
    const std::function<void (const juce::String&)> interrupted;
    StartupPatchGuard guard;
    std::optional<juce::StringArray> names;

    JUCE_DECLARE_NON_COPYABLE (StartupPatchChoice)
};
