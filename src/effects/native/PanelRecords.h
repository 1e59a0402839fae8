#pragma once

// Reads a module-drawn panel (the records of PanelRecordTypes.h) into the editor's command lists:
// the widgets "CreateEditor" lays out and the shapes "Paint" draws. The records come from outside
// code, so the reader trusts nothing: the length is kept within the buffer, a record cut off by
// the end (a label whose length runs past it) ends the list, and bytes of unknown types are
// skipped. Indices are passed on as written; the module's effect checks them when the editor uses
// them (ScriptedEffect answers out-of-range parameters with defaults), and the editor follows
// nested panels to at most maxNestingDepth levels.
//
// Any thread; allocates the lists.

#include "effects/native/NativeModuleTable.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One widget of a module-drawn panel; places in half layout units from the panel's corner. */
struct PanelWidget
{
    enum class Kind
    {
        label,
        knob,
        meter,
        slider,
        nestedPanel
    };

    Kind kind = Kind::label;
    int index = 0;      // the knob's or slider's parameter, the meter's index, the nested editor's index
    int meterIndex = 0; // a slider's meter: getParameter() of this index
    int x = 0, y = 0, width = 0, height = 0;
    juce::String text; // a label's, read as Latin-1
};

/** One shape of a module-drawn panel; percentages of the panel's width and height. */
struct PanelShape
{
    enum class Kind
    {
        filledRectangle, // x, y, width, height
        line             // x1, y1, x2, y2, y counted up from the bottom edge
    };

    Kind kind = Kind::filledRectangle;
    int values[4] {};
};

class PanelRecords
{
public:
    /** How deep the editor follows nested panels. */
    static constexpr int maxNestingDepth = 4;

    /** The widgets of "CreateEditor" records: length bytes of the buffer, kept within
        0 .. PanelBuffer::capacity. */
    static std::vector<PanelWidget> readLayout (const uint8_t* bytes, int length);

    /** The shapes of "Paint" records. */
    static std::vector<PanelShape> readDrawing (const uint8_t* bytes, int length);

    static std::vector<PanelWidget> readLayout (const PanelBuffer& buffer)
    {
        return readLayout (buffer.bytes, buffer.length);
    }
    static std::vector<PanelShape> readDrawing (const PanelBuffer& buffer)
    {
        return readDrawing (buffer.bytes, buffer.length);
    }
};
