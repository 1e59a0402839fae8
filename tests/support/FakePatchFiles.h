#pragma once

// The patch section's collaborator (UiContext::PatchFiles) over a patch library of the test's, in
// place of the controller: names, creation, saves, renames and deletions act on the library's
// files; a load makes the name current unless the test made it fail, and answers the missing
// instrument the test set; a patch with a file is adopted as the current one without a load; every
// load, save and adoption is recorded. Deleting the current patch makes
// "Default" current, as the controller does.
//
// Message thread only (the test's thread).

#include "engine/PatchLibrary.h"
#include "rack/PatchKeys.h"
#include "ui/bridge/PatchFiles.h"
#include "ui/bridge/UiContext.h"

namespace fixtures
{
class FakePatchFiles : public UiContext::PatchFiles
{
public:
    explicit FakePatchFiles (PatchLibrary& libraryToUse)
        : library (libraryToUse)
    {
    }

    juce::StringArray getNames (bool rescan) override
    {
        ++nameReads;
        return library.getNames (rescan);
    }
    juce::String getCurrentName() override { return currentName; }

    bool isUserPatch (const juce::String& name) override
    {
        const auto tested = name.isNotEmpty() ? name : currentName;
        return tested.isNotEmpty() && ! PatchLibrary::isFactoryName (tested);
    }

    bool exists (const juce::String& name) override { return library.exists (name); }
    bool isValidName (const juce::String& name) override { return PatchLibrary::isValidPath (name); }

    juce::String describeNameProblem (const juce::String& name) override
    {
        return PatchLibrary::describePathProblem (name);
    }

    juce::String tidyName (const juce::String& typed) override { return PatchLibrary::tidyPath (typed); }

    juce::String describeSaveProblem (const juce::String& name) override { return library.describeSaveProblem (name); }

    bool create (const juce::String& name, bool fromCurrentState) override
    {
        if (! PatchLibrary::isValidPath (name) || library.getFile (name).existsAsFile())
            return false;

        return fromCurrentState ? save (name) : library.write (name, juce::XmlElement (PatchKeys::documentTag));
    }

    bool save (const juce::String& name) override
    {
        saves.add (name);

        if (failSaves || PatchLibrary::isProtectedName (name))
            return false;

        juce::XmlElement document (PatchKeys::documentTag);
        document.setAttribute ("savedFrom", currentName);
        return library.write (name, document);
    }

    bool rename (const juce::String& oldName, const juce::String& newName) override
    {
        return library.rename (oldName, newName);
    }

    bool adopt (const juce::String& name) override
    {
        adopts.add (name);

        if (! library.getFile (name).existsAsFile())
            return false;

        currentName = name;
        return true;
    }

    bool remove (const juce::String& name) override
    {
        if (! library.remove (name))
            return false;

        if (name == currentName)
            currentName = "Default";

        return true;
    }

    using UiContext::PatchFiles::load;

    bool load (const juce::String& name, juce::String& missing, juce::String& problem) override
    {
        loads.add (name);
        missing = {};
        problem = {};

        if (failingLoads.contains (name))
        {
            problem = loadProblem;
            return false;
        }

        currentName = name;
        missing = missingInstrument;
        return true;
    }

    juce::String makeShareText() override { return shareText; }

    PatchLibrary& library;
    juce::String currentName;
    juce::StringArray loads;        // every name asked to load, in order
    juce::StringArray saves;        // every name asked to save, in order
    juce::StringArray adopts;       // every name made current without a load, in order
    juce::StringArray failingLoads; // names whose load fails
    juce::String loadProblem;       // what a failing load says
    bool failSaves = false;
    juce::String missingInstrument; // what every good load reports missing
    juce::String shareText { "[Corvella:ABCD]" };
    int nameReads = 0;
};
} // namespace fixtures
