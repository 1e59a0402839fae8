// libFuzzer target for the reader of module-drawn editors' command records
// (EditorCommandReader::readLayout and readDrawing): the input's first four bytes are the length
// the module claims (little-endian, any value, negative ones included), the rest the record's
// command bytes.
//
// Checked on every input: no memory or undefined-behaviour fault; the reader stays within the
// record's capacity; each widget takes at least six bytes and each shape five, so no more of them
// than that come back; labels carry at most 127 characters; every place and value is a signed byte.
//
// Build and run with the harness: scripts/fuzz.sh --target editor-commands [--seconds N].

#include "fuzz/FuzzRequire.h"
#include "model/EditorCommandReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
bool isSignedByte (int value)
{
    return value >= -128 && value <= 127;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;

    CustomEditorCommands record;
    std::memcpy (&record.length, data, 4);
    const auto available = std::min (size - 4, (std::size_t) CustomEditorCommands::capacity);
    std::memcpy (record.bytes, data + 4, available);

    const int readable = EditorCommandReader::usableLength (record);
    require (readable >= 0 && readable <= CustomEditorCommands::capacity);

    const auto widgets = EditorCommandReader::readLayout (record);
    const auto shapes = EditorCommandReader::readDrawing (record);
    require ((int) widgets.size() * 6 <= readable);
    require ((int) shapes.size() * 5 <= readable);

    for (const auto& widget : widgets)
    {
        require (isSignedByte (widget.index) && isSignedByte (widget.meterIndex));
        require (isSignedByte (widget.x) && isSignedByte (widget.y) && isSignedByte (widget.width)
                 && isSignedByte (widget.height));
        require (widget.text.length() <= EditorCommandReader::maxLabelLength);
    }

    for (const auto& shape : shapes)
        for (const int value : shape.values)
            require (isSignedByte (value));

    return 0;
}
