#include "model/WavChunkCheck.h"

#include "model/SafeXml.h"

namespace
{
constexpr int labelHeaderBytes = 4; // a label's or note's cue point identifier
constexpr int textHeaderBytes = 20; // a text's identifier, length, purpose and language fields

juce::uint32 chunkName (const char* name) noexcept
{
    return juce::ByteOrder::littleEndianInt (name);
}

/** "cue " for a chunk type, with bytes that are no printable ASCII in hexadecimal. */
juce::String describeType (juce::uint32 type)
{
    juce::String name;

    for (int i = 0; i < 4; ++i)
    {
        const auto c = (char) ((type >> (8 * i)) & 0xff);
        name << (c >= ' ' && c <= '~' ? juce::String::charToString (c)
                                      : "\\x" + juce::String::toHexString ((int) (juce::uint8) c).paddedLeft ('0', 2));
    }

    return "\"" + name + "\"";
}

/** The labels, notes and texts of a list of labels that ends at listEnd. */
juce::Result checkLabels (juce::InputStream& in, juce::int64 listEnd)
{
    // As the reader walks it: a header that starts inside the list is read whole.
    while (in.getPosition() < listEnd && ! in.isExhausted())
    {
        const auto type = (juce::uint32) in.readInt();
        const auto size = (juce::uint32) in.readInt();
        const auto start = in.getPosition();

        const auto shortest = type == chunkName ("labl") || type == chunkName ("note") ? labelHeaderBytes
                              : type == chunkName ("ltxt")                             ? textHeaderBytes
                                                                                       : 0;

        if (size < (juce::uint32) shortest)
            return juce::Result::fail ("a " + describeType (type) + " entry of its list of labels has "
                                       + juce::String (size) + " bytes, fewer than its own header");

        if (! in.setPosition (start + (juce::int64) size + (size & 1)))
            break;
    }

    return juce::Result::ok();
}
} // namespace

juce::Result WavChunkCheck::check (juce::InputStream& in, juce::Array<juce::int64>& xmlChunks)
{
    const auto total = in.getTotalLength();
    const auto first = (juce::uint32) in.readInt();
    const bool rf64 = first == chunkName ("RF64");

    if (! rf64 && first != chunkName ("RIFF"))
        return juce::Result::ok();

    // The reader walks the chunks up to the end the RIFF size gives (often a stream's
    // placeholder), and never beyond the file.
    const auto riffSize = (juce::uint32) in.readInt();
    const auto end = rf64 ? total : juce::jmin (total, in.getPosition() + (juce::int64) riffSize);

    if ((juce::uint32) in.readInt() != chunkName ("WAVE"))
        return juce::Result::ok();

    while (in.getPosition() + 8 <= end)
    {
        const auto type = (juce::uint32) in.readInt();
        const auto size = (juce::uint32) in.readInt();
        const auto start = in.getPosition();
        const auto left = total - start;

        if (type == chunkName ("data"))
        {
            // The samples run to the end of the file, or past it: the reader stops there. (An
            // RF64 file gives their true size elsewhere.)
            if (rf64 || (juce::int64) size > left)
                return juce::Result::ok();
        }
        else if ((juce::int64) size > left)
        {
            return juce::Result::fail ("its " + describeType (type) + " chunk announces " + juce::String (size)
                                       + " bytes where the file holds " + juce::String (left) + " more");
        }
        else if (type == chunkName ("LIST") && size >= 4)
        {
            if ((juce::uint32) in.readInt() == chunkName ("adtl"))
                if (const auto labels = checkLabels (in, start + (juce::int64) size); labels.failed())
                    return labels;
        }
        else if (type == chunkName ("axml") || type == chunkName ("iXML"))
        {
            xmlChunks.add (start - 8);

            juce::MemoryBlock text;
            in.readIntoMemoryBlock (text, (ssize_t) size);

            if (const auto problem = SafeXml::findProblemInValue (text.toString()); problem.isNotEmpty())
                return juce::Result::fail ("its " + describeType (type) + " chunk holds XML that cannot be read ("
                                           + problem + ")");
        }

        if (! in.setPosition (start + (juce::int64) size + (size & 1)))
            break;
    }

    return juce::Result::ok();
}

//==============================================================================
namespace
{
/** A stream that reads as its source, but with the type of each chunk at the given positions read
    as "JUNK". */
class HiddenChunksStream : public juce::InputStream
{
public:
    HiddenChunksStream (std::unique_ptr<juce::InputStream> sourceToRead, juce::Array<juce::int64> typePositions)
        : source (std::move (sourceToRead)),
          positions (std::move (typePositions))
    {
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* destination, int maxBytes) override
    {
        const auto from = source->getPosition();
        const auto got = source->read (destination, maxBytes);
        auto* bytes = static_cast<char*> (destination);

        for (const auto position : positions)
            for (int i = 0; i < typeBytes; ++i)
                if (const auto at = position + i - from; at >= 0 && at < got)
                    bytes[at] = hiddenType[i];

        return got;
    }

private:
    static constexpr int typeBytes = 4;
    static constexpr const char* hiddenType = "JUNK";

    std::unique_ptr<juce::InputStream> source;
    const juce::Array<juce::int64> positions;
};
} // namespace

std::unique_ptr<juce::InputStream> WavChunkCheck::prepare (std::unique_ptr<juce::InputStream> stream,
                                                           juce::Result& result)
{
    result = juce::Result::ok();

    if (stream == nullptr)
        return stream;

    const auto start = stream->getPosition();
    juce::Array<juce::int64> xmlChunks;
    result = check (*stream, xmlChunks);
    stream->setPosition (start);

    if (xmlChunks.isEmpty())
        return stream;

    return std::make_unique<HiddenChunksStream> (std::move (stream), std::move (xmlChunks));
}
