#pragma once

// Appends layout records (PanelRecordTypes.h) to a module's panel buffer, leaving out whole any
// record that does not fit. Used by the modules compiled into the program.
//
// Plain C++ without the program's libraries. Message thread (a module's "CreateEditor").

#include "effects/native/NativeModuleTable.h"
#include "effects/native/PanelRecordTypes.h"

#include <cstring>

namespace PanelWriter
{
/** Appends bytes when they fit; false otherwise. */
inline bool append (PanelBuffer& buffer, const uint8_t* bytes, int count) noexcept
{
    if (buffer.length < 0 || count > PanelBuffer::capacity - buffer.length)
        return false;

    std::memcpy (buffer.bytes + buffer.length, bytes, (size_t) count);
    buffer.length += count;
    return true;
}

inline bool label (PanelBuffer& buffer, const char* text, int x, int y, int width, int height) noexcept
{
    uint8_t record[PanelRecordTypes::maxLabelRecordBytes];
    const auto length = (int) strnlen (text, 255);
    record[0] = PanelRecordTypes::label;
    record[1] = (uint8_t) length;
    std::memcpy (record + 2, text, (size_t) length);
    record[2 + length] = (uint8_t) x;
    record[3 + length] = (uint8_t) y;
    record[4 + length] = (uint8_t) width;
    record[5 + length] = (uint8_t) height;
    return append (buffer, record, length + 6);
}

inline bool knob (PanelBuffer& buffer, int parameter, int x, int y, int width, int height) noexcept
{
    const uint8_t record[] = { PanelRecordTypes::knob, (uint8_t) parameter, (uint8_t) x, (uint8_t) y,
                               (uint8_t) width,        (uint8_t) height };
    return append (buffer, record, (int) sizeof (record));
}

inline bool slider (PanelBuffer& buffer, int parameter, int meter, int x, int y, int width, int height) noexcept
{
    const uint8_t record[] = { PanelRecordTypes::slider, (uint8_t) parameter, (uint8_t) meter, (uint8_t) x, (uint8_t) y,
                               (uint8_t) width,          (uint8_t) height };
    return append (buffer, record, (int) sizeof (record));
}
} // namespace PanelWriter
