#pragma once

// A fixture for the controller's patch collaborators (CurrentPatch, StartupPatchChoice,
// ProgramChangeRequest) in place of the controller: a patches folder of the test's own, removed
// afterwards, with its patch library, and the controller's observer set with one observer in it
// that records every notification it receives.
//
// Message thread only (the test's thread).

#include "engine/CorvellaInterface.h"
#include "engine/InterfaceObservers.h"
#include "engine/PatchLibrary.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace fixtures
{
/** Records the notifications as "changed", "requested <name>", "chosen <name>", "message <text>". */
class NotificationRecorder : public CorvellaInterfaceObserver
{
public:
    void patchChanged() override { calls.add ("changed"); }
    void patchRequested (const juce::String& name) override { calls.add ("requested " + name); }
    void patchChosen (const juce::String& name) override { calls.add ("chosen " + name); }
    void showMessage (const juce::String& text) override { calls.add ("message " + text); }

    juce::StringArray calls;
};

class PatchCollaboratorTest : public ::testing::Test
{
protected:
    PatchCollaboratorTest() { observers.add (&observer); }

    ~PatchCollaboratorTest() override
    {
        observers.remove (&observer);
        folder.deleteRecursively();
    }

    /** Writes a patch file of the name ("Sub/Name" in a sub-folder) into the patches folder. */
    void writePatch (const juce::String& name, const juce::String& text = "<patch/>") const
    {
        ASSERT_TRUE (writeFile (folder.getChildFile (name + ".opatch"), text));
    }

    const juce::File folder { makeTemporaryFolder ("pelvanore-patches-") };
    PatchLibrary patches { [this] { return folder; }, "Rhodes" };
    InterfaceObservers observers;
    NotificationRecorder observer;
};
} // namespace fixtures
