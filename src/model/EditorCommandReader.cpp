#include "model/EditorCommandReader.h"

namespace
{
constexpr int editorPlaceBytes = 4; // x, y, width, height
constexpr int shapeValueBytes = 4;

void readEditorPlace (EditorWidgetCommand& widget, const int8_t* place) noexcept
{
    widget.x = place[0];
    widget.y = place[1];
    widget.width = place[2];
    widget.height = place[3];
}

juce::String latin1Text (const int8_t* text, int length)
{
    juce::String result;

    for (int i = 0; i < length; ++i)
        result += juce::String::charToString ((juce::juce_wchar) (uint8_t) text[i]);

    return result;
}
} // namespace

int EditorCommandReader::usableLength (const CustomEditorCommands& commands) noexcept
{
    return juce::jlimit (0, CustomEditorCommands::capacity, (int) commands.length);
}

std::vector<EditorWidgetCommand> EditorCommandReader::readLayout (const CustomEditorCommands& commands)
{
    using Kind = EditorWidgetCommand::Kind;
    const int end = usableLength (commands);
    const int8_t* bytes = commands.bytes;
    std::vector<EditorWidgetCommand> widgets;
    int i = 0;

    while (i < end)
    {
        const int code = bytes[i];
        const int remaining = end - i - 1; // the bytes after the code
        const int8_t* body = bytes + i + 1;
        EditorWidgetCommand widget;

        if (code == (int) Kind::label)
        {
            if (remaining < 1)
                break;

            const int textLength = body[0];

            if (textLength < 0 || textLength > maxLabelLength || remaining < 1 + textLength + editorPlaceBytes)
                break; // a refused text length, or the text or its place cut off

            widget.kind = Kind::label;
            widget.text = latin1Text (body + 1, textLength);
            readEditorPlace (widget, body + 1 + textLength);
            i += 2 + textLength + editorPlaceBytes;
        }
        else if (code == (int) Kind::knob || code == (int) Kind::meter || code == (int) Kind::nestedPanel)
        {
            if (remaining < 1 + editorPlaceBytes)
                break;

            widget.kind = (Kind) code;
            widget.index = body[0];
            readEditorPlace (widget, body + 1);
            i += 2 + editorPlaceBytes;
        }
        else if (code == (int) Kind::slider)
        {
            if (remaining < 2 + editorPlaceBytes)
                break;

            widget.kind = Kind::slider;
            widget.index = body[0];
            widget.meterIndex = body[1];
            readEditorPlace (widget, body + 2);
            i += 3 + editorPlaceBytes;
        }
        else
        {
            ++i;
            continue;
        }

        widgets.push_back (widget);
    }

    return widgets;
}

std::vector<EditorShapeCommand> EditorCommandReader::readDrawing (const CustomEditorCommands& commands)
{
    using Kind = EditorShapeCommand::Kind;
    const int end = usableLength (commands);
    std::vector<EditorShapeCommand> shapes;
    int i = 0;

    while (i < end)
    {
        const int code = commands.bytes[i];

        if (code != (int) Kind::filledRectangle && code != (int) Kind::line)
        {
            ++i;
            continue;
        }

        if (end - i - 1 < shapeValueBytes)
            break;

        EditorShapeCommand shape;
        shape.kind = (Kind) code;

        for (int k = 0; k < shapeValueBytes; ++k)
            shape.values[k] = commands.bytes[i + 1 + k];

        shapes.push_back (shape);
        i += 1 + shapeValueBytes;
    }

    return shapes;
}
