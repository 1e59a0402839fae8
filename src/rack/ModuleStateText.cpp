/*
 * Checks, decodes and writes the state text, and hands a decoded state to a module. decode()
 * relies on check() for every assumption it makes about count, length and alphabet, so the two
 * must change together.
 */
#include "rack/ModuleStateText.h"

#include "platform/ThreadCancellation.h"

namespace
{
constexpr int bitsPerCharacter = 6;
// Twelve digits always fit a 64-bit integer, so the count can be converted without overflow before
// it is compared with maxBytes.
constexpr int maxCountDigits = 12; // more than maxBytes ever needs

/** The value of a character of the alphabet ".A-Za-z0-9+", or -1. */
int valueOf (juce::juce_wchar c) noexcept
{
    // The separator is also a data character: only the first "." ends the count, later ones are
    // zeros of the data.
    if (c == '.')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return 1 + (int) (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 27 + (int) (c - 'a');
    if (c >= '0' && c <= '9')
        return 53 + (int) (c - '0');
    if (c == '+')
        return 63;
    return -1;
}

/** How many characters the writer makes for a block of that many bytes. */
juce::int64 charactersFor (juce::int64 bytes) noexcept
{
    // Rounds up to whole characters: 3 bytes are 24 bits and need 4, while 4 bytes are 32 bits and
    // need 6.
    return (bytes * 8 + bitsPerCharacter - 1) / bitsPerCharacter;
}
} // namespace

juce::String ModuleStateText::check (const juce::String& text)
{
    const int dot = text.indexOfChar ('.');

    if (dot < 0)
        return "it has no byte count";

    const auto count = text.substring (0, dot);

    if (count.isEmpty() || ! count.containsOnly ("0123456789"))
        return "its byte count \"" + count.substring (0, maxCountDigits) + "\" is not a number";

    if (count.length() > maxCountDigits)
        return "its byte count is too large";

    const auto bytes = count.getLargeIntValue();

    if (bytes > maxBytes)
        return "its byte count " + count + " is larger than a module state can be";

    // For an empty block, "0.", both sides are zero and the text passes.
    const auto characters = (juce::int64) (text.length() - dot - 1);

    if (characters != charactersFor (bytes))
        return "it holds " + juce::String (characters) + " characters where " + count + " bytes need "
               + juce::String (charactersFor (bytes));

    // Steps a pointer along, since indexing a UTF-8 string would count from its start for each
    // character.
    for (auto p = text.getCharPointer() + (dot + 1); ! p.isEmpty(); ++p)
        if (valueOf (*p) < 0)
            return "it holds a character outside its alphabet";

    return {};
}

bool ModuleStateText::decode (const juce::String& text, juce::MemoryBlock& block, juce::String& errorMessage)
{
    if (auto reason = check (text); reason.isNotEmpty())
    {
        errorMessage = reason;
        return false;
    }

    const int dot = text.indexOfChar ('.');
    const auto bytes = (size_t) text.substring (0, dot).getLargeIntValue();

    // Zero-filled because the loop below only ever sets bits.
    juce::MemoryBlock decoded (bytes, true);
    auto* out = static_cast<juce::uint8*> (decoded.getData());
    size_t bit = 0;

    // Six bits a character, least significant first, as JUCE's writer packs them.
    for (auto p = text.getCharPointer() + (dot + 1); ! p.isEmpty(); ++p)
    {
        const auto value = (unsigned) valueOf (*p);

        // In "1.BA", B is 2 and sets bit 1, A is 1 and sets bit 6, giving the byte 66. The two
        // characters carry 12 bits, so the last four fall past the block and the bound drops them.
        for (int i = 0; i < bitsPerCharacter; ++i, ++bit)
            if ((bit >> 3) < bytes && (value & (1u << i)) != 0)
                out[bit >> 3] = (juce::uint8) (out[bit >> 3] | (1u << (bit & 7)));
    }

    // Replaced only now, so a refused text leaves the caller's block as it was.
    block = std::move (decoded);
    return true;
}

juce::String ModuleStateText::encode (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding();
}

VSTHostProcessor::Ptr ModuleStateText::apply (VSTHostProcessor::Ptr module, const juce::MemoryBlock& state,
                                              const juce::String& name,
                                              const std::function<VSTHostProcessor::Ptr()>& remake,
                                              const std::function<void (const juce::String&)>& log)
{
    juce::String reason;

    try
    {
        // The size fits an int for a state from decode(), which maxBytes limits.
        module->setState (state.getData(), (int) state.getSize());
        return module;
    }
    catch (const std::exception& error)
    {
        reason = error.what();
    }
    catch (...)
    {
        ThreadCancellation::letPass();
        reason = "an unknown error";
    }

    // log is called without a test and must hold a function; remake may be empty, and the answer
    // is then null.
    log ("The saved state of " + name + " could not be applied (" + reason + "): it starts with its defaults");
    return remake != nullptr ? remake() : nullptr;
}
