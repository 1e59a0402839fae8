#include "engine/StartupPatchChoice.h"

#include "rack/PatchKeys.h"
#include "rack/settings/SettingsKeys.h"
#include "rack/settings/SettingsTexts.h"

StartupPatchChoice::StartupPatchChoice (UserSettings& settingsToUse, const juce::String& productName,
                                        const PatchLibrary& patchesToUse, juce::String defaultNameToUse,
                                        InterfaceObservers& observersToTell, SaveFunction saveFunction,
                                        LogFunction logFunction)
    : settings (settingsToUse),
      patches (patchesToUse),
      defaultName (std::move (defaultNameToUse)),
      observers (observersToTell),
      save (std::move (saveFunction)),
      log (std::move (logFunction)),
      guard (settings.getBaseFolder(), productName)
{
}

const juce::StringArray& StartupPatchChoice::getNames()
{
    if (names.has_value())
        return *names;

    names.emplace();

    if (const auto interrupted = guard.takeInterruptedLoad(); interrupted.isNotEmpty())
    {
        log ("Warning: the last start ended while it loaded the patch " + interrupted
             + ": this start uses the empty patch");
        notices.addIfNotAlreadyThere ("The last start ended while it loaded the patch \"" + interrupted
                                      + "\". This start uses the empty patch; the next one loads it again.");
        return *names;
    }

    names->add (settings.getStartupPatch (defaultName));
    names->addIfNotAlreadyThere (defaultName);
    return *names;
}

bool StartupPatchChoice::load (const LoadFunction& loadDocument, const std::function<void()>& loadEmpty)
{
    const auto candidates = getNames();

    if (! candidates.isEmpty())
        guard.beginLoad (candidates[0]);

    bool loaded = false;
    juce::StringArray failed;
    juce::String firstProblem;

    for (const auto& name : candidates)
    {
        juce::String problem;

        if ((loaded = loadDocument (name, problem)))
        {
            if (! failed.isEmpty())
                tellFallback (failed[0], firstProblem, name);

            break;
        }

        if (failed.isEmpty())
            firstProblem = problem;

        failed.add (name);
    }

    if (! loaded)
    {
        loadEmpty();

        if (! failed.isEmpty())
            tellFallback (failed[0], firstProblem, {});
    }

    guard.endLoad();
    return loaded;
}

void StartupPatchChoice::tellFallback (const juce::String& wanted, const juce::String& problem,
                                       const juce::String& loadedInstead)
{
    // The name as a log line shows it: a name of control characters would show nothing.
    const auto shown = "\"" + SettingsTexts::shorten (wanted) + "\"";
    const auto instead =
        loadedInstead.isNotEmpty() ? "the patch \"" + loadedInstead + "\"" : juce::String ("the empty patch");
    const auto reason = problem.isNotEmpty() ? " (" + SettingsTexts::makePrintable (problem) + ")" : juce::String();

    log ("Warning: the patch " + shown + " could not be loaded" + reason + ": this start uses " + instead);
    notices.addIfNotAlreadyThere ("The patch " + shown + " could not be loaded" + reason + ". This start uses "
                                  + instead + ".");
}

std::unique_ptr<juce::XmlElement> StartupPatchChoice::read (juce::String& name)
{
    juce::String problem;

    for (const auto& candidate : getNames())
    {
        if (auto document = patches.read (candidate, problem))
        {
            name = candidate;
            return document;
        }
    }

    name.clear();
    return std::make_unique<juce::XmlElement> (PatchKeys::documentTag);
}

void StartupPatchChoice::choose (const juce::String& name)
{
    if (name.isEmpty())
        return;

    settings.setValueToSave (SettingsKeys::patch, name);
    save();
    observers.patchChosen (name);
}

void StartupPatchChoice::followRename (const juce::String& oldName, const juce::String& newName)
{
    if (settings.getProperties().getValue (SettingsKeys::patch) == oldName)
        choose (newName);
}

void StartupPatchChoice::noteCurrent (const juce::String& name)
{
    if (name.isNotEmpty())
        settings.getProperties().setValue (SettingsKeys::patch, name);
}
