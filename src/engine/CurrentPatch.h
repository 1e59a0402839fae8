#pragma once

// The patch in the rack and its name. A patch comes in by name (a built-in patch, or its file in
// the patches folder), as a document, as a host's saved state with the name it carries
// (HostStateName), or as the new patch a share text made. The patch restore puts each document
// into the rack and the observers hear of it (patchChanged()). A patch the user loads by name, and
// a share text's, is the one the next start loads (StartupPatchChoice::choose()); the start-up's
// own load and a host's state choose nothing.
//
// Message thread.

#include "engine/InterfaceObservers.h"
#include "engine/PatchLibrary.h"

#include <juce_core/juce_core.h>

#include <functional>

class CurrentPatch
{
public:
    /** Where the patch's log lines go. */
    using LogFunction = std::function<void (const juce::String& text)>;

    /** Puts a document into the rack (PatchRestore::restore()); false, with the reason in
        errorText, when the document is no patch. */
    using RestoreFunction = std::function<bool (const juce::XmlElement& document, juce::String& errorText)>;

    /** Makes the named patch the one the next start loads (StartupPatchChoice::choose()). */
    using ChooseFunction = std::function<void (const juce::String& name)>;

    /** patches and observers outlive this object. */
    CurrentPatch (const PatchLibrary& patches, InterfaceObservers& observers, RestoreFunction restore,
                  ChooseFunction choose, LogFunction log);

    /** The patch now loaded; empty until one is, and after a host's state that names none. */
    const juce::String& getName() const noexcept { return name; }

    /** Logs "Load Patch: <name>" and makes the named patch the current one: "Default" (or the
        empty name) is the empty patch; other names are read from their file in the patches
        folder. The next start loads it. False, with the reason in errorText, when no document
        could be obtained (a missing file too, as a patch deleted since the list was read), which
        is logged as "Error: " and the reason. */
    bool load (const juce::String& patchName, juce::String& errorText);

    /** load() without the choice: the start-up's own load. */
    bool loadWithoutChoosing (const juce::String& patchName, juce::String& errorText);

    /** Restores the document and tells the observers; the name stays. */
    bool restore (const juce::XmlElement& document, juce::String& errorText);

    /** A host's saved state: restore() of its patch document, whose name (HostStateName) becomes
        the current one; a state without a valid one leaves none. A document that is no patch
        changes nothing. */
    bool restoreHostState (const juce::XmlElement& state, juce::String& errorText);

    /** A share text's new patch, in the rack already: the current patch, and the next start's. */
    void adopt (const juce::String& patchName);

private:
    const PatchLibrary& patches;
    InterfaceObservers& observers;
    const RestoreFunction restoreDocument;
    const ChooseFunction choose;
    const LogFunction log;
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE (CurrentPatch)
};
