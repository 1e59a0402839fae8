// The description slot's editor: nine units wide at any height, its field under the header band,
// every keystroke written into the patch's description, Return a new line, and typing only while
// the pointer is over the field.

#include "ui/editors/DescriptionEditor.h"

#include "support/UiContextFixture.h"

#include <gtest/gtest.h>

// Drives the description editor headlessly against a fake rack. SetUp() seeds the rack's
// description before a test builds its own editor, so the field starts from that text. Keys and
// pointer events are handed straight to the field, and their effect is read back from the field or
// from the rack. A text change reaches the rack through the message queue, so a test has to pump
// messages before it judges the description.
class DescriptionEditorTest : public fixtures::UiContextFixture
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        fakes.rack.description = "Warm pad";
    }

    // Returns false when the text has not arrived within the limit, so a lost write fails the
    // expectation instead of hanging the run.
    bool descriptionBecomes (const juce::String& text)
    {
        return fixtures::pumpMessagesUntil ([&] { return fakes.rack.description == text; }, 2000);
    }

    fixtures::RecordingMainWindow main { style };
};

TEST_F (DescriptionEditorTest, IsNineUnitsWideAndItsFieldFillsTheEditorBelowTheBand)
{
    DescriptionEditor editor (context, main);
    editor.setSize (225, 300);

    EXPECT_EQ (editor.getName(), "Description");
    EXPECT_EQ (editor.getSlot(), 14);
    for (const int height : { 0, 100, 300, 2000 })
        EXPECT_EQ (editor.getPreferredWidth (height), 225) << height;

    auto& field = editor.getField();
    // A margin of 4 stays on three sides: 4 + 217 = 225 - 4 across and 39 + 257 = 300 - 4 down.
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (4, 39, 217, 257));
    EXPECT_EQ (field.getText(), "Warm pad");
    EXPECT_TRUE (field.isMultiLine());
    EXPECT_TRUE (field.getReturnKeyStartsNewLine());
    EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), juce::Colour (0xffd3d3d3));
    EXPECT_EQ (field.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff555555));
    EXPECT_EQ (field.getFont().getHeight(), style.optima.getHeight());

    const auto picture = fixtures::snapshot (editor, "description-editor");
    // Lies inside the field but well below its one short line, so nothing but background shows
    // here.
    EXPECT_TRUE (fixtures::areaIs (picture, { 150, 200, 60, 80 }, juce::Colour (0xff555555)));
    EXPECT_TRUE (fixtures::areaIs (picture, { 0, 0, 225, 30 }, juce::Colours::transparentBlack))
        << "the header band stays the panel's";
}

TEST_F (DescriptionEditorTest, EveryKeystrokeReachesThePatchAndReturnStartsALine)
{
    // Cleared before the editor is built, else the typed text would mix with the seeded one.
    fakes.rack.description.clear();
    DescriptionEditor editor (context, main);
    editor.setSize (225, 300);
    auto& field = editor.getField();

    // The rows build on each other: each gives the whole description after its key, so their order
    // matters.
    const struct
    {
        juce::KeyPress key;
        const char* description;
    } keys[] = {
        { juce::KeyPress ('H', 0, 'H'), "H" },
        { juce::KeyPress ('i', 0, 'i'), "Hi" },
        { juce::KeyPress (juce::KeyPress::returnKey), "Hi\n" },
        { juce::KeyPress ('x', 0, 'x'), "Hi\nx" },
        { juce::KeyPress (juce::KeyPress::backspaceKey), "Hi\n" },
    };

    for (const auto& k : keys)
    {
        EXPECT_TRUE (field.keyPressed (k.key));
        EXPECT_TRUE (descriptionBecomes (k.description)) << "got " << fakes.rack.description;
    }
}

TEST_F (DescriptionEditorTest, TypingOnlyWhileThePointerIsOverTheField)
{
    DescriptionEditor editor (context, main);
    editor.setSize (225, 300);
    auto& field = editor.getField();
    EXPECT_FALSE (field.isReadOnly()) << "editable until the pointer first leaves";

    field.mouseExit (fixtures::mouseEventAt (field, { 300, 5 }));
    EXPECT_TRUE (field.isReadOnly());
    EXPECT_FALSE (field.isCaretVisible());
    field.keyPressed (juce::KeyPress ('z', 0, 'z'));
    // Gives a change that arrives late the time to show.
    fixtures::pumpMessagesFor (50);
    EXPECT_EQ (field.getText(), "Warm pad");

    field.mouseEnter (fixtures::mouseEventAt (field, { 5, 5 }));
    EXPECT_FALSE (field.isReadOnly());
    EXPECT_TRUE (field.isCaretVisible());
}
