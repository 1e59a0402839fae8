#include "engine/StartupPatchChoice.h"

#include "rack/PatchKeys.h"

StartupPatchChoice::StartupPatchChoice (const UserSettings& settingsToUse, const juce::String& productName,
                                        const PatchLibrary& patchesToUse, juce::String defaultNameToUse,
                                        std::function<void (const juce::String&)> interruptedToUse)
    : settings (settingsToUse),
      patches (patchesToUse),
      defaultName (std::move (defaultNameToUse)),
      interrupted (std::move (interruptedToUse)),
      guard (settings.getBaseFolder(), productName)
{
}

const juce::StringArray& StartupPatchChoice::getNames()
{
    if (names.has_value())
        return *names;

    names.emplace();

    if (const auto name = guard.takeInterruptedLoad(); name.isNotEmpty())
    {
        if (interrupted)
            interrupted (name);

        return *names;
    }

    names->add (settings.getStartupPatch (defaultName));
    names->addIfNotAlreadyThere (defaultName);
    return *names;
}

bool StartupPatchChoice::load (const std::function<bool (const juce::String&)>& loadDocument,
                               const std::function<void()>& loadEmpty)
{
    const auto candidates = getNames();

    if (! candidates.isEmpty())
        guard.beginLoad (candidates[0]);

    bool loaded = false;

    for (const auto& name : candidates)
        if ((loaded = loadDocument (name)))
            break;

    if (! loaded)
        loadEmpty();

    guard.endLoad();
    return loaded;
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
