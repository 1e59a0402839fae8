#include "rack/PatchTreeValues.h"

namespace
{
const juce::Identifier valueProperty ("value");
}

const juce::var* findTreeValue (const juce::ValueTree& tree, const juce::String& key)
{
    const auto child = tree.getChildWithName (key);
    return child.isValid() ? child.getPropertyPointer (valueProperty) : nullptr;
}

juce::String readTreeValue (const juce::ValueTree& tree, const juce::String& key)
{
    const auto* value = findTreeValue (tree, key);
    return value != nullptr ? value->toString() : juce::String();
}

juce::String readTreeValueByKey (const juce::ValueTree& tree, const juce::String& key)
{
    return readTreeValue (tree, key + "-64");
}

int readTreeInt (const juce::ValueTree& tree, const juce::String& key, int defaultValue)
{
    const auto* value = findTreeValue (tree, key);
    return value != nullptr ? (int) *value : defaultValue;
}

void writeTreeInt (juce::ValueTree& tree, const juce::String& key, int value)
{
    writeTreeValue (tree, key, value);
}

void setPatchValue (juce::ValueTree& tree, const juce::String& key, const juce::String& value)
{
    writeTreeValue (tree, key, value);
}

void writeTreeValue (juce::ValueTree& tree, const juce::String& key, const juce::var& value)
{
    tree.getOrCreateChildWithName (key, nullptr).setProperty (valueProperty, value, nullptr);
}
