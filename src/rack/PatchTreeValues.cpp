#include "rack/PatchTreeValues.h"

#include <cmath>
#include <limits>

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

    if (value == nullptr)
        return defaultValue;

    // A document read from a file holds text, which may be any number: it is read as a double
    // (JUCE's int reader wraps around on long digit strings) and held within the int range.
    const auto number = (double) *value;

    if (std::isnan (number))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(),
                               number);
}

void writeTreeInt (juce::ValueTree& tree, const juce::String& key, int value)
{
    writeTreeValue (tree, key, value);
}

void setPatchValue (juce::ValueTree& tree, const juce::String& key, const juce::String& value)
{
    writeTreeValue (tree, key, value);
}

void setPatchValuePair (juce::ValueTree& tree, const juce::String& key, const juce::String& value, bool writeBoth)
{
    if (writeBoth)
        setPatchValue (tree, key + "-32", value);

    setPatchValue (tree, key + "-64", value);
}

void writeTreeValue (juce::ValueTree& tree, const juce::String& key, const juce::var& value)
{
    tree.getOrCreateChildWithName (key, nullptr).setProperty (valueProperty, value, nullptr);
}
