#pragma once

// The patch section's collaborator (UiContext::PatchFiles) over the controller of one plug-in
// instance: its patch files, its current patch, loading a patch with the instrument it misses,
// and the share text of the current patch (PatchShareCodec). Made by UiContext::fromController();
// the controller must outlive it.
//
// Message thread only.

#include "ui/bridge/PatchFiles.h"
#include "ui/bridge/UiContext.h"

class CorvellaInterface;

class ControllerPatchFiles : public UiContext::PatchFiles
{
public:
    explicit ControllerPatchFiles (CorvellaInterface& controller);

    juce::StringArray getNames (bool rescan) override;
    juce::String getCurrentName() override;
    bool isUserPatch (const juce::String& name) override;
    bool exists (const juce::String& name) override;
    bool isValidName (const juce::String& name) override;
    juce::String describeNameProblem (const juce::String& name) override;
    juce::String tidyName (const juce::String& typed) override;
    juce::String describeSaveProblem (const juce::String& name) override;
    bool create (const juce::String& name, bool fromCurrentState) override;
    bool save (const juce::String& name) override;
    bool rename (const juce::String& oldName, const juce::String& newName) override;
    bool adopt (const juce::String& name) override;
    bool remove (const juce::String& name) override;
    using UiContext::PatchFiles::load;
    bool load (const juce::String& name, juce::String& missingInstrument, juce::String& problem) override;
    juce::String makeShareText() override;

private:
    CorvellaInterface& controller;
};
