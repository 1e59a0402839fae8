#pragma once

// JUCE's form of an XML state in a block of bytes (what AudioProcessor::copyXmlToBinary writes and
// getXmlFromBinary reads): "VC2!", the text's byte length as 32-bit little-endian, the element as
// one line of UTF-8 without an XML declaration, a zero byte. The plug-in hands the host its
// patch in this form, and JUCE's VST3 host keeps a hosted plug-in's state in it. A blob is read
// through the reader of outside XML (model/SafeXml.h), never through JUCE's parser.
//
// Any thread: plain functions of their arguments.

#include <juce_core/juce_core.h>

#include <memory>

namespace XmlStateBlob
{
inline constexpr juce::uint32 magic = 0x21324356; // "VC2!" read as little-endian
inline constexpr int headerBytes = 8;             // magic and text length

/** The blob of an element. */
void write (const juce::XmlElement& element, juce::MemoryBlock& dest);

/** The element of a blob, or null when the blob is too short, has another magic, a length below
    1 or text that does not read or that the XML checks refuse (SafeXml: nested too deeply, ...),
    with the reason in problem when one is given. A length beyond the blob reads what there is. */
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes, juce::String* problem = nullptr);
} // namespace XmlStateBlob
