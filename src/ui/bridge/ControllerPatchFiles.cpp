#include "ui/bridge/ControllerPatchFiles.h"

#include "engine/CorvellaInterface.h"
#include "engine/PatchShareCodec.h"

ControllerPatchFiles::ControllerPatchFiles (CorvellaInterface& controllerToUse)
    : controller (controllerToUse)
{
}

juce::StringArray ControllerPatchFiles::getNames (bool rescan)
{
    return controller.getPatchFiles (rescan);
}

juce::String ControllerPatchFiles::getCurrentName()
{
    return controller.getCurrentPatchName();
}

bool ControllerPatchFiles::isUserPatch (const juce::String& name)
{
    const auto tested = name.isNotEmpty() ? name : controller.getCurrentPatchName();
    return tested.isNotEmpty() && controller.isUserPatch (tested);
}

bool ControllerPatchFiles::exists (const juce::String& name)
{
    return controller.patchExists (name);
}

bool ControllerPatchFiles::isValidName (const juce::String& name)
{
    return CorvellaInterface::isValidPatchName (name);
}

juce::String ControllerPatchFiles::describeNameProblem (const juce::String& name)
{
    return PatchLibrary::describePathProblem (name);
}

juce::String ControllerPatchFiles::tidyName (const juce::String& typed)
{
    return PatchLibrary::tidyPath (typed);
}

juce::String ControllerPatchFiles::describeSaveProblem (const juce::String& name)
{
    return controller.getPatchLibrary().describeSaveProblem (name);
}

bool ControllerPatchFiles::create (const juce::String& name, bool fromCurrentState)
{
    return controller.createPatch (name, fromCurrentState);
}

bool ControllerPatchFiles::save (const juce::String& name)
{
    return controller.savePatch (name);
}

bool ControllerPatchFiles::rename (const juce::String& oldName, const juce::String& newName)
{
    return controller.renamePatch (oldName, newName);
}

bool ControllerPatchFiles::adopt (const juce::String& name)
{
    return controller.adoptPatch (name);
}

bool ControllerPatchFiles::remove (const juce::String& name)
{
    return controller.deletePatch (name);
}

bool ControllerPatchFiles::load (const juce::String& name, juce::String& missingInstrument, juce::String& problem)
{
    // The controller logs what is worth a line.
    return controller.loadPatch (name, problem, missingInstrument);
}

juce::String ControllerPatchFiles::makeShareText()
{
    juce::String text;
    PatchShareCodec (controller).encode (text);
    return text;
}
