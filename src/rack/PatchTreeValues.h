#pragma once

// Values of the patch tree: each is the property "value" of the child whose type is the value's
// key. Readers never create a child; writers create a missing one (without undo).
//
// Not thread-safe: the patch tree belongs to the message thread.

#include <juce_data_structures/juce_data_structures.h>

/** The child's "value", or null when the child or the property is missing. Valid until the
    tree changes. */
const juce::var* findTreeValue (const juce::ValueTree& tree, const juce::String& key);

/** The child's "value" as text; empty when the child or the property is missing. */
juce::String readTreeValue (const juce::ValueTree& tree, const juce::String& key);

/** readTreeValue() of the child whose type is the key followed by "-64". */
juce::String readTreeValueByKey (const juce::ValueTree& tree, const juce::String& key);

/** The child's "value" as an int (a stored number is truncated towards zero and held within the
    int range; text that is no number reads as 0); defaultValue when the child or the property is
    missing. */
int readTreeInt (const juce::ValueTree& tree, const juce::String& key, int defaultValue);

/** Sets the child's "value" to the int, making the child when missing. */
void writeTreeInt (juce::ValueTree& tree, const juce::String& key, int value);

/** Sets the child's "value" to the text, making the child when missing. */
void setPatchValue (juce::ValueTree& tree, const juce::String& key, const juce::String& value);

/** A slot item older builds read too: with writeBoth, sets key + "-32" to the text first; then,
    always, key + "-64". */
void setPatchValuePair (juce::ValueTree& tree, const juce::String& key, const juce::String& value, bool writeBoth);

/** Sets the child's "value" (of any kind), making the child when missing. */
void writeTreeValue (juce::ValueTree& tree, const juce::String& key, const juce::var& value);
