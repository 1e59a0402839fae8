#pragma once

// The record types of a module-drawn panel (PanelBuffer): layout records that "CreateEditor"
// writes and drawing records that "Paint" writes. Every record is its type byte followed by a
// fixed number of bytes, except a label, which carries its text's length and text before its
// place. Layout values are unsigned bytes in half layout units; drawing values are signed bytes,
// percentages of the panel's size. A byte of any other type is skipped.
//
// Plain C++ without the program's libraries (the modules write these records too).

#include <cstdint>

namespace PanelRecordTypes
{
// Layout records ("CreateEditor").
inline constexpr uint8_t label = 21;       // length n; n text bytes; x; y; width; height
inline constexpr uint8_t knob = 22;        // parameter; x; y; width; height
inline constexpr uint8_t meter = 23;       // index; x; y; width; height
inline constexpr uint8_t slider = 24;      // parameter; meter index; x; y; width; height
inline constexpr uint8_t nestedPanel = 25; // editor index; x; y; width; height

// Drawing records ("Paint").
inline constexpr uint8_t filledRectangle = 11; // x; y; width; height
inline constexpr uint8_t line = 13;            // x1; y1; x2; y2 (y counted up from the bottom edge)

/** The longest label record: type, length, 255 text bytes and its place. */
inline constexpr int maxLabelRecordBytes = 2 + 255 + 4;
} // namespace PanelRecordTypes
