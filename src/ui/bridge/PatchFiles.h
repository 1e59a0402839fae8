#pragma once

// The patch files as the patch section and its dialogs see them: the names, the current patch,
// loading, saving and sharing. ControllerPatchFiles is the program's; tests use FakePatchFiles.
//
// Message thread only.

#include "ui/bridge/UiContext.h"

#include <juce_core/juce_core.h>

/** What the patch section and its dialogs ask of the program: the patch files (PatchLibrary
    names them), the current patch, loading one and its share text. Message thread. */
class UiContext::PatchFiles
{
public:
    virtual ~PatchFiles() = default;

    /** The patch names, sorted ignoring case; read from the folder again with rescan. */
    virtual juce::StringArray getNames (bool rescan) = 0;

    /** The patch now loaded; empty until one is. */
    virtual juce::String getCurrentName() = 0;

    /** False for the factory patches' names; the empty name tests the current patch, and no
        patch loaded yet counts as "Default". */
    virtual bool isUserPatch (const juce::String& name) = 0;

    /** True for a protected name or a patch that has a file. */
    virtual bool exists (const juce::String& name) = 0;

    /** False for names that cannot be new patch files' names ("", "a\\b", a leading "." as in
        "." and "..", ...). A name may say the patch's sub-folder of the patches folder ("Live
        Set/Gig Tone"), each part between "/" a valid name. */
    virtual bool isValidName (const juce::String& name) = 0;

    /** Why isValidName is false, as a sentence for the user ("A patch name cannot start with
        \".\"."); empty when the name is valid. */
    virtual juce::String describeNameProblem (const juce::String& name) = 0;

    /** The name the user means by the text typed: each part between "/" without the blanks at its
        ends ("Live Set / Gig Tone D" is "Live Set/Gig Tone D"; a part of blanks becomes empty,
        which isValidName refuses). */
    virtual juce::String tidyName (const juce::String& typed) = 0;

    /** Why save() may not write the named patch, as describeNameProblem() says it; empty when it
        may: a valid name (in the sub-folder it says), or a listed patch's own name, which is
        written back where it lies whatever it holds. */
    virtual juce::String describeSaveProblem (const juce::String& name) = 0;

    /** A new patch file, of the current state or blank; false when one exists or the write
        failed. Nothing is loaded. */
    virtual bool create (const juce::String& name, bool fromCurrentState) = 0;

    /** Writes the current state as the named patch; false for a name describeSaveProblem()
        refuses, a protected name or a failed write. */
    virtual bool save (const juce::String& name) = 0;

    /** Moves a patch file to a valid name that has no file yet, in the sub-folder the name says
        ("Sub/Old" to "Sub/New", "Sub/Old" to "Old"). */
    virtual bool rename (const juce::String& oldName, const juce::String& newName) = 0;

    /** Makes the named patch, whose file was just written from the rack (saved under a new name,
        or renamed), the current one without loading it: the rack and its modules' open windows
        stay as they are. False when it has no file. */
    virtual bool adopt (const juce::String& name) = 0;

    /** Deletes a patch file; false when it could not (nothing is loaded then). */
    virtual bool remove (const juce::String& name) = 0;

    /** Loads the named patch; false, with the rack as it was, when it could not be read, and
        problem says why. missingInstrument names an SFZ bank the patch asks for that is not
        installed. */
    virtual bool load (const juce::String& name, juce::String& missingInstrument, juce::String& problem) = 0;

    /** The same, without the reason. */
    bool load (const juce::String& name, juce::String& missingInstrument)
    {
        juce::String problem;
        return load (name, missingInstrument, problem);
    }

    /** The share text of the current patch ("[Corvella:" ... "]"). */
    virtual juce::String makeShareText() = 0;
};
