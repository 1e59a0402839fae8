#include "rack/ModuleList.h"

bool ModuleList::addType (const juce::PluginDescription& description)
{
    const juce::ScopedLock sl (lock);

    for (auto& existing : types)
    {
        if (existing.isDuplicateOf (description))
        {
            existing = description;
            return false;
        }
    }

    types.add (description);
    return true;
}

void ModuleList::clear()
{
    const juce::ScopedLock sl (lock);
    types.clear();
}

int ModuleList::getNumTypes() const
{
    const juce::ScopedLock sl (lock);
    return types.size();
}

juce::Array<juce::PluginDescription> ModuleList::getTypes() const
{
    const juce::ScopedLock sl (lock);
    return types;
}
