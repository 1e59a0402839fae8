#include "rack/ModuleList.h"

bool ModuleList::addType (const juce::PluginDescription& description)
{
    const juce::ScopedLock sl (lock);

    // What PluginDescription::isDuplicateOf compares, looked up rather than searched for, so that
    // a list of many thousand entries is built in time linear in their number.
    const auto [place, added] = positions.emplace (
        Identity { description.fileOrIdentifier, description.deprecatedUid, description.uniqueId }, types.size());

    if (! added)
    {
        types.getReference (place->second) = description;
        return false;
    }

    types.add (description);
    return true;
}

void ModuleList::clear()
{
    const juce::ScopedLock sl (lock);
    types.clear();
    positions.clear();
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
