// The chunks JUCE's WAV reader would hand to JUCE's XML parser never reach it: a file read through
// WavChunkCheck::prepare() gives the reader its samples and no "axml" or "iXML" text, also when
// that text is one JUCE's parser reads as a hundred thousand levels of nesting, while a document
// the XML checks refuse still refuses the file.

#include "model/WavChunkCheck.h"
#include "effects/convolution/WavBytes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
/** A short mono file with a chunk of the type holding the text after its samples. */
std::vector<uint8_t> withTextChunk (const char* type, const juce::String& text)
{
    auto bytes = wav_bytes::make ({ wav_bytes::SampleFormat::pcm16, 1, 48000, { 0.5f, -0.25f, 0.125f, 0.0f } });
    const auto length = (uint32_t) text.getNumBytesAsUTF8();
    wav_bytes::putTag (bytes, type);
    wav_bytes::put32 (bytes, length);
    bytes.insert (bytes.end(), text.toRawUTF8(), text.toRawUTF8() + length);

    if ((length & 1) != 0)
        bytes.push_back (0);

    const auto riffSize = (uint32_t) bytes.size() - 8;
    std::memcpy (bytes.data() + 4, &riffSize, 4);
    return bytes;
}

std::unique_ptr<juce::InputStream> streamOf (const std::vector<uint8_t>& bytes)
{
    return std::make_unique<juce::MemoryInputStream> (bytes.data(), bytes.size(), false);
}

std::unique_ptr<juce::AudioFormatReader> readerOf (std::unique_ptr<juce::InputStream> stream)
{
    return std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (stream.release(), true));
}
} // namespace

TEST (WavChunkCheck, HidesTheChunksJucesReaderWouldParseAsXml)
{
    for (const auto* type : { "iXML", "axml" })
    {
        SCOPED_TRACE (type);
        const auto bytes = withTextChunk (type, "<BWFXML><IXML_VERSION>2.1</IXML_VERSION></BWFXML>");

        // JUCE's reader on its own parses the text (an "iXML" chunk's version is read from it).
        const auto plain = readerOf (streamOf (bytes));
        ASSERT_NE (plain, nullptr);

        if (juce::String (type) == "iXML")
            EXPECT_EQ (plain->metadataValues[juce::WavAudioFormat::aswgVersion], "2.1");

        auto result = juce::Result::fail ("not checked");
        const auto prepared = readerOf (WavChunkCheck::prepare (streamOf (bytes), result));
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        ASSERT_NE (prepared, nullptr);
        EXPECT_FALSE (prepared->metadataValues.containsKey (juce::WavAudioFormat::aswgVersion));

        // The samples are the file's.
        ASSERT_EQ (prepared->lengthInSamples, plain->lengthInSamples);
        juce::AudioBuffer<float> fromPlain (1, 4), fromPrepared (1, 4);
        plain->read (&fromPlain, 0, 4, 0, true, false);
        prepared->read (&fromPrepared, 0, 4, 0, true, false);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (fromPrepared.getSample (0, i), fromPlain.getSample (0, i)) << i;
    }
}

TEST (WavChunkCheck, ATextJucesParserReadsAsDeepNestingReadsAndADeepDocumentIsRefused)
{
    const struct
    {
        const char* what;
        juce::String text;
        const char* problem; // empty: read
    } cases[] = {
        { "comments inside tags, no XML", juce::String::repeatedString ("<a <!--/>-->>", 100000), "" },
        { "a document nested too deeply", juce::String::repeatedString ("<a>", 100000), "nested deeper" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto result = juce::Result::ok();
        const auto reader = readerOf (WavChunkCheck::prepare (streamOf (withTextChunk ("iXML", c.text)), result));

        if (juce::String (c.problem).isEmpty())
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, 4);
        }
        else
        {
            EXPECT_TRUE (result.getErrorMessage().contains (c.problem)) << result.getErrorMessage();
        }
    }
}
