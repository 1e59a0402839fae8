/*
 * Converts between an effect's state block and its parameter values and program name. The block
 * stores no count, so the reader places the name by the caller's parameter count: a block must be
 * read with the count it was written with for the name to be found.
 */
#include "effects/native/NativeModuleState.h"

#include "effects/native/NativeModule.h"
#include "model/Utf8Text.h"

#include <cstring>

namespace
{
juce::String fromLatin1 (const char* text, int length)
{
    // The extra place is for the closing zero when the text fills all maxTextBytes.
    juce::juce_wchar characters[NativeModule::maxTextBytes + 1];
    const int count = juce::jlimit (0, NativeModule::maxTextBytes, length);

    // Going through unsigned char keeps high bytes positive where char is signed: byte 0xE9
    // becomes 233, not a negative number.
    for (int i = 0; i < count; ++i)
        characters[i] = (juce::juce_wchar) (unsigned char) text[i];

    characters[count] = 0;
    return juce::String (juce::CharPointer_UTF32 (characters));
}
} // namespace

NativeModuleState NativeModuleState::read (const void* data, int sizeInBytes, int parameterCount)
{
    NativeModuleState state;

    if (data == nullptr || sizeInBytes <= 0)
        return state;

    const auto* bytes = static_cast<const char*> (data);
    const int count = juce::jmax (0, parameterCount);
    // With 3 parameters and 10 bytes this is min (3, 10 / 4) = 2 values; the 2 bytes left over are
    // dropped, and as the text would start at 12, no name is read.
    const int stored = juce::jmin (count, sizeInBytes / (int) sizeof (float));

    if (stored > 0)
    {
        state.values.resize ((size_t) stored);
        std::memcpy (state.values.data(), bytes, sizeof (float) * (size_t) stored);
    }

    // Worked out in 64 bits so that a large parameter count cannot overflow the product.
    const juce::int64 textStart = (juce::int64) count * (juce::int64) sizeof (float);

    if ((juce::int64) sizeInBytes > textStart)
    {
        const char* text = bytes + textStart;
        const int available = (int) juce::jmin ((juce::int64) NativeModule::maxTextBytes, sizeInBytes - textStart);
        int length = 0;

        while (length < available && text[length] != 0)
            ++length;

        // Set even when the first text byte is zero, so an empty name differs from no name.
        state.hasProgramName = true;
        state.programName = Utf8Text::isWellFormed (text, (std::size_t) length) ? juce::String::fromUTF8 (text, length)
                                                                                : fromLatin1 (text, length);
    }

    return state;
}

void NativeModuleState::write (juce::MemoryBlock& block, const std::vector<float>& values,
                               const juce::String& programName)
{
    if (! values.empty())
        block.append (values.data(), sizeof (float) * values.size());

    if (programName.isNotEmpty())
    {
        const auto utf8 = programName.toUTF8();
        block.append (utf8.getAddress(), utf8.sizeInBytes()); // with its zero byte
    }
}
