#include "shell/HostState.h"

#include "engine/ControlStore.h"
#include "engine/CorvellaInterface.h"
#include "engine/HostStateName.h"
#include "model/XmlStateBlob.h"
#include "platform/MessageThread.h"
#include "rack/PatchKeys.h"
#include "shell/ControlParameter.h"

namespace
{
constexpr const char* stateOverriddenLine = "The host's state was not applied: a program change came after it";
}

HostState::HostState (CorvellaInterface& controllerToUse, const Parameters& parametersToShow, bool readsBack)
    : controller (controllerToUse),
      parameters (parametersToShow),
      hostReadsBack (readsBack)
{
}

void HostState::write (juce::MemoryBlock& dest)
{
    controller.writeLog ("Get Patch");

    // A state the host gave that is still waiting for the message thread is the patch: it goes
    // back as it came, rather than the patch it is about to replace (unless a program change came
    // after it, whose patch is then the one to come).
    std::unique_ptr<juce::XmlElement> tree;

    {
        const juce::ScopedLock held (lock);

        if (pending != nullptr && ! programChangeAfterState)
            tree = std::make_unique<juce::XmlElement> (*pending);
    }

    if (tree == nullptr)
    {
        const auto messageThread = holdMessageThread();
        juce::String name;
        tree = createPatchKeepingTheStartupPatch (name);

        // The state names the patch the rack came from, which its restore shows again.
        if (tree != nullptr)
            HostStateName::write (*tree, name);
    }

    if (tree == nullptr)
    {
        controller.writeLog ("Error: Could not save patch");
        return;
    }

    XmlStateBlob::write (*tree, dest);
    controller.writeLog ("Get Patch: " + juce::String ((juce::int64) dest.getSize()) + " bytes");
}

std::unique_ptr<juce::XmlElement> HostState::createPatchKeepingTheStartupPatch (juce::String& name)
{
    bool beforeRestore = false, programChangeLast = false;

    {
        const juce::ScopedLock held (lock);
        beforeRestore = ! startupRestoreDone;
        programChangeLast = programChangeAfterState;
    }

    // Before the start-up's restore the rack is still empty (hosts ask for the state as soon as
    // they have made the instance): the host gets the patch that restore is about to load, and the
    // settings stay as they are.
    if (beforeRestore)
    {
        const auto& requested = controller.getRequestedPatchName();
        juce::String problem;

        if (programChangeLast && requested.isNotEmpty())
            if (auto document = controller.getPatchLibrary().read (requested, problem))
            {
                name = requested;
                return document;
            }

        return controller.readStartupPatch (name);
    }

    name = controller.getCurrentPatchName();
    return controller.createPatchXml();
}

bool HostState::receive (const void* data, int sizeInBytes)
{
    controller.writeLog ("Set Patch: " + juce::String (sizeInBytes) + " bytes");

    juce::String problem;
    auto tree = XmlStateBlob::read (data, sizeInBytes, &problem);

    // Another document than a patch is as unreadable as broken text: the rack is left alone.
    if (tree != nullptr && ! tree->hasTagName (PatchKeys::documentTag))
    {
        tree = nullptr;
        problem = "the state holds no patch";
    }

    const bool readable = tree != nullptr;
    bool applyNow = false;

    {
        const juce::ScopedLock held (lock);
        pending = std::move (tree);
        applyNow = readable && startupRestoreDone;

        if (readable)
        {
            programChangeAfterState = false;
            showRestoredValues (*pending);
        }
        else
        {
            clearRestoredValues();
        }
    }

    if (! readable)
    {
        controller.writeLog ("Error: Could not load patch");
        controller.writeLog ("The host's state was not read: " + problem);
    }

    return applyNow;
}

bool HostState::isWaiting() const
{
    const juce::ScopedLock held (lock);
    return pending != nullptr;
}

void HostState::applyWaiting()
{
    std::unique_ptr<juce::XmlElement> tree;
    bool programChangeLast = false;

    {
        const juce::ScopedLock held (lock);

        // Until the start-up's restore has run, the state waits for it: the module lists its patch
        // names may not be built yet, and that restore applies it in place of the last patch.
        if (! startupRestoreDone)
            return;

        tree = std::move (pending);
        programChangeLast = programChangeAfterState;
    }

    if (tree == nullptr)
        return;

    if (programChangeLast)
    {
        controller.writeLog (stateOverriddenLine);
        return;
    }

    juce::String errorText;
    controller.restoreHostState (*tree, errorText);

    const juce::ScopedLock held (lock);
    clearRestoredValues();
}

void HostState::restoreAtStartUp (const std::function<void()>& loadLastPatch)
{
    std::unique_ptr<juce::XmlElement> tree;
    bool programChangeLast = false;

    {
        const juce::ScopedLock held (lock);
        startupRestoreDone = true;
        tree = std::move (pending);
        programChangeLast = programChangeAfterState;
    }

    // What was asked last plays: a program change during the start-up (loaded again now that the
    // module lists are built), else the host's state, else the last patch.
    if (programChangeLast && controller.loadRequestedPatch())
    {
        if (tree != nullptr)
            controller.writeLog (stateOverriddenLine);
    }
    else if (tree != nullptr)
    {
        juce::String errorText;
        controller.restoreHostState (*tree, errorText);
    }
    else
    {
        loadLastPatch();
    }

    const juce::ScopedLock held (lock);
    clearRestoredValues();
}

void HostState::programChangeCame()
{
    // The waiting state will not be applied: the program change's patch is the one to come.
    const juce::ScopedLock held (lock);
    programChangeAfterState = true;
    clearRestoredValues();
}

void HostState::forget()
{
    const juce::ScopedLock held (lock);
    pending.reset();
}

void HostState::showRestoredValues (const juce::XmlElement& patch)
{
    // The VST3 wrapper reads every parameter into its edit controller right after the host has
    // handed the state (the controller's component state).
    const auto patchTree = juce::ValueTree::fromXml (patch);

    for (auto* parameter : parameters)
    {
        parameter->showRestoredValue (ControlStore::normalisedOnRestore (patchTree, parameter->getControlId()));

        if (hostReadsBack)
            parameter->hostReadsRestoredValue();
    }
}

void HostState::clearRestoredValues()
{
    if (pending != nullptr && ! programChangeAfterState)
        return;

    for (auto* parameter : parameters)
        parameter->clearRestoredValue();
}
