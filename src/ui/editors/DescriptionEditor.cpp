/*
 * Ties one text field to the patch description in the rack. The constructor copies the description
 * into the field; from then on text flows the other way, each change sending the whole text to the
 * rack. The field is its own listener, so this path needs nothing from the editor around it.
 */
#include "ui/editors/DescriptionEditor.h"

#include "model/RackSlot.h"

const juce::String DescriptionEditor::editorName { "Description" };

DescriptionEditor::Editor::Editor (UiContext::Rack& rackToUse)
    : rack (rackToUse)
{
    setMultiLine (true, true);
    setReturnKeyStartsNewLine (true);
    setColour (juce::TextEditor::textColourId, juce::Colour (textColour));
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (fieldColour));
    addListener (this);
}

DescriptionEditor::Editor::~Editor()
{
    removeListener (this);
}

void DescriptionEditor::Editor::mouseEnter (const juce::MouseEvent& event)
{
    juce::TextEditor::mouseEnter (event);

    if (! isCaretVisible())
        setCaretVisible (true);

    if (isReadOnly())
        setReadOnly (false);
}

void DescriptionEditor::Editor::mouseExit (const juce::MouseEvent& event)
{
    juce::TextEditor::mouseExit (event);

    if (isCaretVisible())
        setCaretVisible (false);

    if (! isReadOnly())
        setReadOnly (true);
}

void DescriptionEditor::Editor::textEditorTextChanged (juce::TextEditor&)
{
    rack.setPatchDescription (getText());
}

DescriptionEditor::DescriptionEditor (UiContext& context, MainWindow& main)
    : ProcessorEditor (context, main, slotIndex (RackSlot::description)),
      field (std::make_unique<Editor> (context.getRack()))
{
    setName (editorName);
    field->setText (context.getRack().getPatchDescription(), true);
    addAndMakeVisible (*field);
}

DescriptionEditor::~DescriptionEditor()
{
    field.reset();
}

void DescriptionEditor::resized()
{
    ProcessorEditor::resized();

    // setFont() covers text entered from now on, applyFontToAllText() the text already there, so a
    // changed style font needs both.
    field->setFont (getStyle().optima);
    field->applyFontToAllText (getStyle().optima);

    const int u = getStyle().unitSize;
    // With u = 30, b is 5 and the band 42: in an editor 270 by 400 the field gets (5, 47, 260,
    // 348) and ends 5 above the bottom.
    const int b = u / bandMarginsPerUnit;
    const float band = headerBandUnits * (float) u;
    field->setBounds (b, (int) ((float) b + band), getWidth() - 2 * b,
                      (int) ((float) getHeight() - band - 2.0f * (float) b));
}

int DescriptionEditor::getPreferredWidth (int)
{
    return widthInUnits * getStyle().unitSize;
}
