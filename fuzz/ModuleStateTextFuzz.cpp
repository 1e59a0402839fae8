// libFuzzer target for the check and decoder of a module's saved state text (ModuleStateText), the
// memory-block base-64 text patches and host states carry for each rack slot: the input is the
// text.
//
// Checked on every input: no memory or undefined-behaviour fault and no allocation beyond the
// text's own size; a refusal gives a reason and leaves the block untouched; an accepted text
// decodes to exactly its count of bytes, equal to what JUCE's own reader makes of it, and the text
// JUCE writes for those bytes decodes to them again.
//
// Build and run with the harness: scripts/fuzz.sh --target module-state-text [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "rack/ModuleStateText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
/** JUCE's own comparison hands memcmp the null data of an empty block. */
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    // A juce::String holds valid UTF-8 only (what the patch's XML parser hands over).
    const auto* bytes = reinterpret_cast<const char*> (data);

    if (size > (std::size_t) std::numeric_limits<int>::max()
        || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return 0;

    const auto text = juce::String::fromUTF8 (bytes, (int) size);

    juce::MemoryBlock block ("untouched", 9);
    juce::String reason;

    if (! ModuleStateText::decode (text, block, reason))
    {
        require (reason.isNotEmpty());
        require (ModuleStateText::check (text) == reason);
        require (sameBytes (block, juce::MemoryBlock ("untouched", 9)));
        return 0;
    }

    require (ModuleStateText::check (text).isEmpty());
    require ((juce::int64) block.getSize() == text.upToFirstOccurrenceOf (".", false, false).getLargeIntValue());
    require ((juce::int64) block.getSize() <= (juce::int64) text.length());

    juce::MemoryBlock theirs;
    require (theirs.fromBase64Encoding (text));
    require (sameBytes (theirs, block));

    juce::MemoryBlock again;
    require (ModuleStateText::decode (ModuleStateText::encode (block), again, reason));
    require (sameBytes (again, block));
    return 0;
}
