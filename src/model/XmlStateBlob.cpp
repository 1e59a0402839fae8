#include "model/XmlStateBlob.h"

#include "model/SafeXml.h"
#include "model/Utf8Text.h"

namespace XmlStateBlob
{
void write (const juce::XmlElement& element, juce::MemoryBlock& dest)
{
    const auto text = element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    const auto textBytes = text.getNumBytesAsUTF8();

    juce::MemoryBlock blob (headerBytes + textBytes + 1, true);
    auto* bytes = static_cast<juce::uint8*> (blob.getData());

    const auto writeLittleEndian = [] (juce::uint8* at, juce::uint32 value) {
        for (int i = 0; i < 4; ++i)
            at[i] = (juce::uint8) (value >> (8 * i));
    };

    writeLittleEndian (bytes, magic);
    writeLittleEndian (bytes + 4, (juce::uint32) textBytes);
    memcpy (bytes + headerBytes, text.toRawUTF8(), textBytes);

    dest = std::move (blob);
}

std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes, juce::String* problem)
{
    const auto refuse = [problem] (const juce::String& reason) -> std::unique_ptr<juce::XmlElement> {
        if (problem != nullptr)
            *problem = reason;

        return nullptr;
    };

    if (data == nullptr || sizeInBytes <= headerBytes)
        return refuse ("the state is too short");

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return refuse ("the state is not a patch");

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length < 1)
        return refuse ("the state holds no text");

    const int available = juce::jmin (sizeInBytes - headerBytes, length);
    const auto text = Utf8Text::decode (bytes + headerBytes, (size_t) available);

    if (text.isEmpty())
        return refuse ("the state holds no text");

    juce::String reason;
    auto tree = SafeXml::parse (text, reason);

    if (tree == nullptr)
        return refuse (reason);

    return tree;
}
} // namespace XmlStateBlob
