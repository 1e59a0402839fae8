#include "engine/ProgramChangeRequest.h"

ProgramChangeRequest::ProgramChangeRequest (int updates, PatchLibrary& patchLibrary, InterfaceObservers& toTell,
                                            LoadFunction loadFunction, LogFunction logFunction)
    : updatesUntilLoad (updates),
      patches (patchLibrary),
      observers (toTell),
      loadPatch (std::move (loadFunction)),
      log (std::move (logFunction))
{
}

void ProgramChangeRequest::receive (int program)
{
    log ("Program Change " + juce::String (program));

    const auto& names = patches.getNames (true);
    auto name = patches.findNameForProgram (program);

    if (name.isEmpty() && ! names.isEmpty())
        name = names[program % names.size()];

    pendingName = name;
    requestedName = name;
    countdown = updatesUntilLoad;
    observers.patchRequested (name);
}

void ProgramChangeRequest::update (const juce::String& currentName)
{
    if (countdown == 0 || --countdown > 0)
        return;

    const auto due = std::exchange (pendingName, {});

    if (due.isEmpty())
        return;

    if (due == currentName)
        log ("Program Change ignored: the patch " + due + " is already loaded");
    else if (load (due))
        observers.showMessage ("Patch: " + due);
}

bool ProgramChangeRequest::loadNow()
{
    pendingName.clear();
    countdown = 0;

    // Also when its countdown has loaded it already: that load came before the start-up had made
    // the module catalogue, whose modules the patch may name.
    const auto name = requestedName;
    return name.isNotEmpty() && load (name);
}

void ProgramChangeRequest::forget()
{
    pendingName.clear();
    countdown = 0;
    requestedName.clear();
}

bool ProgramChangeRequest::load (const juce::String& name)
{
    if (loadPatch (name))
        return true;

    log ("Error loading project: " + name);
    return false;
}
