#pragma once

// The text a module's state travels as in patches and in the host's saved state: JUCE's
// memory-block base-64 text, the byte count in decimal, a ".", then six bits a character from the
// alphabet ".A-Za-z0-9+" (not standard Base64).
//
// JUCE's own reader sizes its block from the count before it looks at the characters, so a
// damaged or hostile count ("2000000000.", "-1.") would allocate gigabytes or fail inside the
// allocator. This reader checks the whole text first: a count of plain digits no larger than the
// characters can hold and than maxBytes, exactly as many characters as the writer makes for that
// count, and nothing outside the alphabet. Only then does it allocate (the count's bytes, which the
// text itself already outweighs) and decode.
//
// apply() gives a new module its decoded state; a state setter that throws leaves a module made
// again without a state, and the log says so.
//
// Message thread (apply); the others are pure functions for any thread but the render thread
// (they allocate).

#include "model/VSTHostProcessor.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace ModuleStateText
{
/** The largest state block read back. */
inline constexpr juce::int64 maxBytes = 64 * 1024 * 1024;

/** Empty when the text is a whole state text, else what is wrong with it. */
juce::String check (const juce::String& text);

/** Decodes a checked text into block (replacing what it held). False, with the reason in
    errorMessage and block untouched, when check() refuses the text. */
bool decode (const juce::String& text, juce::MemoryBlock& block, juce::String& errorMessage);

/** The text of a block, as JUCE writes it. */
juce::String encode (const juce::MemoryBlock& block);

/** Gives the module (named `name` in log lines) a decoded state. When its state setter throws,
    half the state may be applied: the module answered is then remake()'s, a fresh one with its
    defaults (null when none could be made), and the log says so. */
VSTHostProcessor::Ptr apply (VSTHostProcessor::Ptr module, const juce::MemoryBlock& state, const juce::String& name,
                             const std::function<VSTHostProcessor::Ptr()>& remake,
                             const std::function<void (const juce::String&)>& log);
} // namespace ModuleStateText
