// libFuzzer target for the reader of module-drawn panels (PanelRecords::readLayout and
// readDrawing): the input is a panel buffer's bytes, its first two bytes the length the module
// claims (any value, negative ones included).
//
// Checked on every input: no memory or undefined-behaviour fault; the reader stays within the
// buffer's capacity and the bytes it was given; each widget takes at least six bytes and each shape
// five, so no more of them than that come back; places are unsigned bytes; labels carry at most 255
// characters; drawing values are signed bytes.
//
// Build and run with the harness: scripts/fuzz.sh --target panel-records [--seconds N].

#include "effects/native/PanelRecords.h"
#include "fuzz/FuzzRequire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
bool isByte (int value)
{
    return value >= 0 && value <= 255;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;

    const int claimed = (int) (int16_t) (data[0] | (data[1] << 8));
    const auto* bytes = data + 2;
    const int available = (int) std::min (size - 2, (std::size_t) PanelBuffer::capacity);

    // The reader may read up to the claimed length within the capacity: give it exactly the bytes
    // it may read, so that AddressSanitizer sees any read past them.
    const int readable = juce::jlimit (0, available, claimed);
    std::vector<uint8_t> panel (bytes, bytes + readable);

    const auto widgets = PanelRecords::readLayout (panel.data(), readable);
    const auto shapes = PanelRecords::readDrawing (panel.data(), readable);

    require ((int) widgets.size() * 6 <= readable);
    require ((int) shapes.size() * 5 <= readable);

    for (const auto& widget : widgets)
    {
        require (isByte (widget.index) && isByte (widget.meterIndex));
        require (isByte (widget.x) && isByte (widget.y) && isByte (widget.width) && isByte (widget.height));
        require (widget.text.length() <= 255);
    }

    for (const auto& shape : shapes)
        for (const int value : shape.values)
            require (value >= -128 && value <= 127);

    return 0;
}
