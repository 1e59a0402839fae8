#include "engine/PatchTreeValues.h"

namespace
{
    const juce::Identifier valueProperty ("value");
}

juce::String readTreeValue (const juce::ValueTree& tree, const juce::String& key)
{
    const auto child = tree.getChildWithName (key);
    return child.isValid() ? child.getProperty (valueProperty).toString() : juce::String();
}

void setPatchValue (juce::ValueTree& tree, const juce::String& key, const juce::String& value)
{
    tree.getOrCreateChildWithName (key, nullptr).setProperty (valueProperty, value, nullptr);
}
