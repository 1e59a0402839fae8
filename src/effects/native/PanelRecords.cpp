/*
 * Walks the bytes a module wrote for its panel and turns them into lists of widgets or shapes.
 * Both readers limit the length first, then repeat one step: look at the type byte, check that the
 * whole record fits, copy its fields and move past it. A record cut short ends the walk but keeps
 * what came before it.
 */
#include "effects/native/PanelRecords.h"

#include "effects/native/PanelRecordTypes.h"

namespace
{
constexpr int placeBytes = 4; // x, y, width, height

int usableLength (const uint8_t* bytes, int length) noexcept
{
    // A null buffer or a negative length gives 0, so the loops never start; a length of 5000 is
    // cut to 1000.
    return bytes == nullptr ? 0 : juce::jlimit (0, (int) PanelBuffer::capacity, length);
}

juce::String latin1 (const uint8_t* text, int length)
{
    juce::String result;
    // A Latin-1 character takes at most two bytes in UTF-8, so this leaves room for the text and
    // its zero byte without growing.
    result.preallocateBytes ((size_t) length * 2 + 1);

    for (int i = 0; i < length; ++i)
        result += juce::String::charToString ((juce::juce_wchar) text[i]);

    return result;
}

// The caller must have checked that placeBytes bytes can be read at place.
void readPlace (PanelWidget& widget, const uint8_t* place) noexcept
{
    widget.x = place[0];
    widget.y = place[1];
    widget.width = place[2];
    widget.height = place[3];
}
} // namespace

std::vector<PanelWidget> PanelRecords::readLayout (const uint8_t* bytes, int length)
{
    const int end = usableLength (bytes, length);
    std::vector<PanelWidget> widgets;
    int i = 0;

    while (i < end)
    {
        const uint8_t type = bytes[i];
        const int remaining = end - i - 1; // bytes after the type byte
        const uint8_t* body = bytes + i + 1;
        PanelWidget widget;

        if (type == PanelRecordTypes::label)
        {
            // The length byte must itself lie inside the buffer before it is read.
            if (remaining < 1)
                break;

            const int textLength = body[0];

            if (remaining < 1 + textLength + placeBytes)
                break; // the text or the place runs past the buffer

            widget.kind = PanelWidget::Kind::label;
            widget.text = latin1 (body + 1, textLength);
            readPlace (widget, body + 1 + textLength);
            // The 2 counts the type and length bytes: a label of 5 characters moves on by 2 + 5 +
            // 4 = 11.
            i += 2 + textLength + placeBytes;
        }
        else if (type == PanelRecordTypes::knob || type == PanelRecordTypes::meter
                 || type == PanelRecordTypes::nestedPanel)
        {
            if (remaining < 1 + placeBytes)
                break;

            widget.kind = type == PanelRecordTypes::knob    ? PanelWidget::Kind::knob
                          : type == PanelRecordTypes::meter ? PanelWidget::Kind::meter
                                                            : PanelWidget::Kind::nestedPanel;
            widget.index = body[0];
            readPlace (widget, body + 1);
            i += 2 + placeBytes;
        }
        else if (type == PanelRecordTypes::slider)
        {
            if (remaining < 2 + placeBytes)
                break;

            widget.kind = PanelWidget::Kind::slider;
            widget.index = body[0];
            widget.meterIndex = body[1];
            readPlace (widget, body + 2);
            // Type, parameter and meter index come before the place, so a slider takes 7 bytes.
            i += 3 + placeBytes;
        }
        else
        {
            // Moves by a single byte, as an unknown type has no known size; the next byte is then
            // tried as a type. The continue keeps the untouched default widget out of the list.
            ++i;
            continue;
        }

        widgets.push_back (widget);
    }

    return widgets;
}

std::vector<PanelShape> PanelRecords::readDrawing (const uint8_t* bytes, int length)
{
    const int end = usableLength (bytes, length);
    std::vector<PanelShape> shapes;
    int i = 0;

    while (i < end)
    {
        const uint8_t type = bytes[i];

        if (type != PanelRecordTypes::filledRectangle && type != PanelRecordTypes::line)
        {
            ++i;
            continue;
        }

        // With end at 1000, a type byte at 996 has only 3 bytes after it and stops the walk.
        if (end - i - 1 < 4)
            break;

        PanelShape shape;
        shape.kind = type == PanelRecordTypes::line ? PanelShape::Kind::line : PanelShape::Kind::filledRectangle;

        // The cast makes the bytes signed, so 246 reads as -10 and a shape may start outside the
        // panel.
        for (int k = 0; k < 4; ++k)
            shape.values[k] = (int8_t) bytes[i + 1 + k];

        shapes.push_back (shape);
        i += 5;
    }

    return shapes;
}
