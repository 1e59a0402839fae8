#pragma once

// Reads the command record a module-drawn editor fills (CustomEditorCommands) into the widgets its
// "CreateEditor" entry lays out and the shapes its "Paint" entry draws. Every byte is a signed
// 8-bit value. The record comes from outside code, so nothing in it is trusted: the length is
// kept within 0 .. CustomEditorCommands::capacity (a negative one reads nothing), a label whose
// text length is negative (a byte above 127) or a command cut off by the length ends the reading
// there, and bytes of no known code are skipped one at a time.
//
// Layout codes (places in half layout units): label 21 (n, n text bytes in ISO 8859-1, x, y, w, h),
// knob 22 (p, x, y, w, h), meter 23 (v, x, y, w, h), slider 24 (p, v, x, y, w, h), nested panel 25
// (e, x, y, w, h). Drawing codes (percent of the panel): filled rectangle 11 (x, y, w, h), line 13
// (x1, y1, x2, y2, y counted up from the bottom).
//
// Any thread; allocates the lists it returns.

#include "model/VSTHostProcessor.h"

#include <juce_core/juce_core.h>

#include <vector>

struct EditorWidgetCommand
{
    enum class Kind
    {
        label = 21,
        knob = 22,
        meter = 23,
        slider = 24,
        nestedPanel = 25
    };

    Kind kind = Kind::label;
    int index = 0;      // the knob's or slider's parameter, the meter's parameter, the nested editor
    int meterIndex = 0; // a slider's track shows this parameter
    int x = 0, y = 0, width = 0, height = 0;
    juce::String text; // a label's
};

struct EditorShapeCommand
{
    enum class Kind
    {
        filledRectangle = 11,
        line = 13
    };

    Kind kind = Kind::filledRectangle;
    int values[4] {};
};

class EditorCommandReader
{
public:
    /** The longest label text a record may hold. */
    static constexpr int maxLabelLength = 127;

    /** The length the reader uses: the record's, kept within 0 .. capacity. */
    static int usableLength (const CustomEditorCommands& commands) noexcept;

    static std::vector<EditorWidgetCommand> readLayout (const CustomEditorCommands& commands);
    static std::vector<EditorShapeCommand> readDrawing (const CustomEditorCommands& commands);
};
