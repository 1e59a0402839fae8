/*
 * Ties controller numbers to controls in a map, and keeps a separate record in the patch tree
 * under keys made from control names. Learning and assigning touch only the map; record() writes
 * the tree, and rebuildFromTree() replaces the map with what the tree holds.
 */
#include "engine/MidiLearn.h"

#include "engine/ControlDefinition.h"
#include "rack/PatchKeys.h"
#include "rack/PatchTreeValues.h"

MidiLearn::MidiLearn (juce::ValueTree& patchTree)
    : tree (patchTree)
{
}

juce::String MidiLearn::makeKey (const juce::String& controlName)
{
    // "Filter Cutoff" becomes "filter-cutoff-cc"; stored patches are read back by this key, so
    // changing it would lose their assignments.
    return controlName.replaceCharacter (' ', '-').toLowerCase() + "-cc";
}

void MidiLearn::learnWaitingControl (int controllerNumber)
{
    if (learningControl == noControl)
        return;

    // A control is driven by one controller: it leaves the number it had.
    for (auto it = map.begin(); it != map.end(); ++it)
    {
        if (it->second == learningControl)
        {
            // Erasing invalidates the iterator, so the loop must end here.
            map.erase (it);
            break;
        }
    }

    assign (controllerNumber, learningControl);
}

int MidiLearn::findControl (int controllerNumber) const
{
    const auto entry = map.find (controllerNumber);
    return entry != map.end() ? entry->second : -1;
}

void MidiLearn::assign (int controllerNumber, int id)
{
    map[controllerNumber] = id;
}

void MidiLearn::remove (int controllerNumber)
{
    map.erase (controllerNumber);
}

void MidiLearn::record (int id, int controllerNumber)
{
    // Made before the check, so the child exists even for a negative number.
    auto learn = tree.getOrCreateChildWithName (PatchKeys::midiLearn, nullptr);

    if (controllerNumber < 0)
        return;

    if (const auto* definition = Controls::find (id))
        writeTreeInt (learn, makeKey (definition->name), controllerNumber);
}

void MidiLearn::rebuildFromTree()
{
    map.clear();

    const auto learn = tree.getChildWithName (PatchKeys::midiLearn);

    if (! learn.isValid())
        return;

    for (const auto& definition : Controls::getTable())
    {
        const auto key = makeKey (definition.name);

        if (! learn.getChildWithName (key).isValid())
            continue;

        // A child without a value learns controller 0; a number no controller has learns nothing.
        const int number = readTreeInt (learn, key, 0);

        // If two controls store 7, the later one in the table gets it.
        if (number >= 0 && number <= maxControllerNumber)
            map[number] = definition.id;
    }
}
