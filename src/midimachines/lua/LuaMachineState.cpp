/*
 * Turns a machine's parameters into a flat block of bytes and applies such a block again. write()
 * walks the parameters through a Writer, and read() pulls the items back in the same order through
 * a Reader whose position only moves forward. Nothing in the block tags an item's type, so both
 * sides must agree on what comes next. A cut the Reader meets stays marked, so that read() can
 * report it after its loop.
 */
#include "midimachines/lua/LuaMachineState.h"

#include "midimachines/lua/ScriptText.h"
#include "midimachines/lua/ScriptWidgets.h"
#include "model/Parameterized.h"

#include <cmath>
#include <cstring>

namespace
{
// These strings belong to the stored format: read() compares them exactly, so changing one makes
// it turn away or misread states saved earlier.
constexpr const char* filenameKey = "filename";
constexpr const char* parametersKey = "parameters";
constexpr const char* fileParameterMark = "#";
constexpr int fileParameterKind = ScriptWidget::file;
} // namespace

namespace LuaMachineState
{
Writer::Writer (juce::MemoryBlock& target)
    : stream (target, false)
{
}

void Writer::string (const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    stream.write (utf8, std::strlen (utf8) + 1);
}

void Writer::number (double value)
{
    stream.writeDouble (value); // little-endian
}

Reader::Reader (const void* data, std::size_t length) noexcept
    : bytes (static_cast<const char*> (data)),
      size (data != nullptr ? length : 0)
{
}

juce::String Reader::string()
{
    if (position >= size)
        return {};

    const char* start = bytes + position;
    const auto* zero = static_cast<const char*> (std::memchr (start, 0, size - position));
    const std::size_t length = zero != nullptr ? (std::size_t) (zero - start) : size - position;
    // Steps over the zero byte too: "ab" and its zero at position 0 give length 2 and position 3.
    // Without a zero the position lands on size, and the next call returns an empty string.
    position += length + (zero != nullptr ? 1 : 0);
    cut = cut || zero == nullptr;
    return ScriptText::toValueString (start, length);
}

std::optional<double> Reader::number()
{
    if (position > size || size - position < sizeof (double))
    {
        // Too few bytes, say 3, mean a cut and stay unread; at the exact end nothing is marked.
        cut = cut || position < size;
        return std::nullopt;
    }

    const juce::uint64 raw = juce::ByteOrder::littleEndianInt64 (bytes + position);
    double value = 0.0;
    std::memcpy (&value, &raw, sizeof (value));
    position += sizeof (double);
    return value;
}

//==============================================================================
void write (Parameterized& machine, const juce::String& scriptPath, juce::MemoryBlock& state)
{
    Writer writer (state);
    writer.string (filenameKey);
    writer.string (scriptPath);

    // A parameter without a name (a text widget with empty text) cannot be stored: an empty name
    // ends the list when it is read. It is left out, and the parameters after it are still stored.
    bool listStarted = false;

    for (int i = 0; i < machine.getNumParameters(); ++i)
    {
        const auto name = machine.getParameterName (i);

        if (name.isEmpty())
            continue;

        if (! listStarted)
        {
            // Waits for the first named parameter, so a machine without one stores two items and
            // read() stops at its check for this key.
            writer.string (parametersKey);
            listStarted = true;
        }

        if (machine.getParameterKind (i) == fileParameterKind)
        {
            writer.string (fileParameterMark + name);
            writer.string (machine.getParameterText (i));
        }
        else
        {
            writer.string (name);
            writer.number (machine.getParameter (i));
        }
    }
}

void read (Parameterized& machine, const void* data, std::size_t size,
           const std::function<void (const juce::String&)>& report)
{
    Reader reader (data, size);

    if (reader.string() != filenameKey)
        return;

    reader.string(); // the machine keeps the script it was made with

    if (reader.string() != parametersKey || reader.wasCut())
        return;

    juce::StringArray names;
    machine.getParameterNames (names);

    // Entries are applied as they are read; an entry the block ends inside is not.
    bool incomplete = false;

    for (auto key = reader.string(); key.isNotEmpty() && ! reader.wasCut(); key = reader.string())
    {
        // At the end string() returns empty text without marking a cut, which would be applied as
        // an empty path.
        if (reader.atEnd())
        {
            incomplete = true; // a name without its value
            break;
        }

        if (key.startsWith (fileParameterMark))
        {
            const auto text = reader.string();

            if (reader.wasCut())
                break;

            // The place in names serves as the parameter index, so getParameterNames() must list
            // the unnamed ones too. The value is read before this lookup, so an unknown name
            // cannot shift the entries after it.
            if (const int index = names.indexOf (key.substring (1)); index >= 0)
                machine.setParameterText (index, text);
        }
        else
        {
            const auto value = reader.number();

            if (! value)
                break;

            if (const int index = names.indexOf (key); index >= 0)
            {
                if (std::isfinite (*value))
                    machine.setParameter (index, *value);
                else
                    report ("The saved value of " + key + " is not a number: it keeps its value");
            }
        }
    }

    if (incomplete || reader.wasCut())
        report ("The saved state of the machine ends inside a value: the parameters after it keep their values");
}
} // namespace LuaMachineState
