/*
 * Keeps patch settings in a value tree, each as a "value" property on a child whose type name is
 * the key. The readers go through findValue(), so a missing child and a missing property both give
 * the fallback; the writers create the child when needed and pass no undo manager.
 */
#include "engine/PatchTreeValues.h"

namespace
{
    const juce::Identifier valueProperty ("value");

    /** The child's "value", or null when the child or the property is missing. */
    const juce::var* findValue (const juce::ValueTree& tree, const juce::String& key)
    {
        // The pointer leads into the child's own properties, so read it before anything changes
        // the tree.
        const auto child = tree.getChildWithName (key);
        return child.isValid() ? child.getPropertyPointer (valueProperty) : nullptr;
    }
}

juce::String readTreeValue (const juce::ValueTree& tree, const juce::String& key)
{
    const auto* value = findValue (tree, key);
    return value != nullptr ? value->toString() : juce::String();
}

juce::String readTreeValueByKey (const juce::ValueTree& tree, const juce::String& key)
{
    // Key "state" reads the child "state-64"; the text comes back as stored, not decoded.
    return readTreeValue (tree, key + "-64");
}

int readTreeInt (const juce::ValueTree& tree, const juce::String& key, int defaultValue)
{
    const auto* value = findValue (tree, key);
    return value != nullptr ? (int) *value : defaultValue;
}

void writeTreeInt (juce::ValueTree& tree, const juce::String& key, int value)
{
    tree.getOrCreateChildWithName (key, nullptr).setProperty (valueProperty, value, nullptr);
}

void setPatchValue (juce::ValueTree& tree, const juce::String& key, const juce::String& value)
{
    tree.getOrCreateChildWithName (key, nullptr).setProperty (valueProperty, value, nullptr);
}
