// The reader of module-drawn panels: each record type becomes its widget or shape, unknown bytes
// are skipped, and nothing a module writes (lengths past the buffer, labels that run past its
// end, negative lengths) makes the reader read outside the buffer.

#include "effects/native/PanelRecords.h"

#include <gtest/gtest.h>

namespace
{
using Kind = PanelWidget::Kind;

// Hands the reader the exact size of the case, so a record cut short in the list is also cut short
// for the reader.
std::vector<PanelWidget> layoutOf (const std::vector<uint8_t>& bytes)
{
    return PanelRecords::readLayout (bytes.data(), (int) bytes.size());
}
} // namespace

TEST (PanelRecords, EachLayoutRecordBecomesItsWidget)
{
    // After its type byte a label carries a length byte and that many characters, the other
    // records an index (the slider a second one for its meter); four bytes of place follow. A
    // label of three characters thus takes 9 bytes, a knob 6 and a slider 7. One record read at
    // the wrong size would shift those behind it.
    const auto widgets = layoutOf ({
        21, 3,  'a', 0xe9, 'c', 1,   2,  3, 4, // label "aéc"
        22, 11, 5,   6,    7,   8,             // knob of parameter 11
        23, 2,  9,   10,   11,  12,            // meter 2
        24, 3,  100, 13,   14,  15,  16,       // slider of parameter 3 with meter 100
        25, 1,  17,  18,   19,  200,           // nested panel 1
    });

    ASSERT_EQ (widgets.size(), 5u);
    EXPECT_EQ (widgets[0].kind, Kind::label);
    // The literal is split before the c because c is a hexadecimal digit and would otherwise join
    // the escape \xa9.
    EXPECT_EQ (widgets[0].text, juce::String (juce::CharPointer_UTF8 ("a\xc3\xa9"
                                                                      "c")));
    EXPECT_EQ (std::make_tuple (widgets[0].x, widgets[0].y, widgets[0].width, widgets[0].height),
               std::make_tuple (1, 2, 3, 4));
    EXPECT_EQ (widgets[1].kind, Kind::knob);
    EXPECT_EQ (widgets[1].index, 11);
    EXPECT_EQ (widgets[2].kind, Kind::meter);
    EXPECT_EQ (widgets[2].index, 2);
    EXPECT_EQ (widgets[3].kind, Kind::slider);
    EXPECT_EQ (std::make_tuple (widgets[3].index, widgets[3].meterIndex, widgets[3].x, widgets[3].height),
               std::make_tuple (3, 100, 13, 16));
    EXPECT_EQ (widgets[4].kind, Kind::nestedPanel);
    EXPECT_EQ (widgets[4].height, 200); // unsigned bytes
}

TEST (PanelRecords, UnknownBytesAreSkippedAndACutOffRecordEndsTheList)
{
    // Negative like the -3 of the last case, but a different number, so that case still reaches
    // the reader with its own length.
    constexpr int whole = -1; // read every byte of the case

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int length;
        size_t widgets;
    };

    // An unknown byte costs one step: after 0 and 99 the knob is found, after 255 the meter, which
    // makes two widgets. A cut-off record ends the reading instead, and the widgets before it
    // stay. In the case of length 6 the second knob lies in memory, yet beyond the length given.
    const Case cases[] = {
        { "unknown bytes between records", { 0, 99, 22, 1, 0, 0, 1, 1, 255, 23, 0, 0, 0, 1, 1 }, whole, 2 },
        { "a knob without its place", { 22, 1, 0, 0, 1, 1, 22, 1, 0 }, whole, 1 },
        { "a label whose text runs past the end", { 22, 1, 0, 0, 1, 1, 21, 200, 'z', 'z', 'z' }, whole, 1 },
        { "a label without its place", { 21, 2, 'a', 'b', 1, 2, 3 }, whole, 0 },
        { "a label's length byte missing", { 21 }, whole, 0 },
        { "a length shorter than the records", { 22, 1, 0, 0, 1, 1, 22, 2, 0, 0, 1, 1 }, 6, 1 },
        { "a negative length", { 22, 1, 0, 0, 1, 1 }, -3, 0 },
    };

    for (const auto& c : cases)
    {
        const int length = c.length == whole ? (int) c.bytes.size() : c.length;
        EXPECT_EQ (PanelRecords::readLayout (c.bytes.data(), length).size(), c.widgets) << c.name;
    }
}

TEST (PanelRecords, ABufferClaimingMoreThanItHoldsIsReadOnlyToItsCapacity)
{
    PanelBuffer buffer {};
    // Fills the buffer with whole six-byte knobs; bytes left at the end stay zero from the
    // initialiser and read as unknown ones.
    for (int i = 0; i + 6 <= PanelBuffer::capacity; i += 6)
    {
        const uint8_t knob[] = { 22, 0, 1, 1, 2, 2 };
        std::memcpy (buffer.bytes + i, knob, sizeof (knob));
    }
    // A reader that believed this length would run on past the bytes of the buffer.
    buffer.length = 5000;

    EXPECT_EQ (PanelRecords::readLayout (buffer).size(), (size_t) (PanelBuffer::capacity / 6));
    // A null pointer gives an empty list even with a positive length.
    EXPECT_TRUE (PanelRecords::readLayout (nullptr, 100).empty());
}

TEST (PanelRecords, DrawingRecordsAreSignedPercentages)
{
    // A filled rectangle, an unknown 7 that is stepped over, a whole line and a line with two of
    // its four values. The byte for -50 is stored as 206 and has to come back as -50, unlike the
    // layout's places, where 200 stays 200.
    const std::vector<uint8_t> bytes { 11, 10, 20, 30, 40, 7, 13, 0, (uint8_t) -50, 100, 127, 13, 1, 2 };
    const auto shapes = PanelRecords::readDrawing (bytes.data(), (int) bytes.size());

    ASSERT_EQ (shapes.size(), 2u); // the last line is cut off
    EXPECT_EQ (shapes[0].kind, PanelShape::Kind::filledRectangle);
    EXPECT_EQ (std::vector<int> (shapes[0].values, shapes[0].values + 4), (std::vector<int> { 10, 20, 30, 40 }));
    EXPECT_EQ (shapes[1].kind, PanelShape::Kind::line);
    EXPECT_EQ (std::vector<int> (shapes[1].values, shapes[1].values + 4), (std::vector<int> { 0, -50, 100, 127 }));
}
