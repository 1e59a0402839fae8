/*
 * Separates typing from drawing: an accepted key changes the search text, has prepareText() lay
 * out that text or the hint again, and asks for a repaint, so paint() has only ready glyphs to
 * draw. A new size lays it out again too, because the text is fitted and centred in the
 * component's bounds.
 */
#include "ui/toolkit/SelectionSearchEditor.h"

const juce::String SelectionSearchEditor::hintText { "Type keyboard to search, or arrow-keys to browse" };

SelectionSearchEditor::SelectionSearchEditor (UiStyle& styleToUse)
    : CorvComponent (styleToUse),
      font (styleToUse.useBebasForLabels ? styleToUse.bebas : styleToUse.optima)
{
    setInterceptsMouseClicks (false, false);
}

bool SelectionSearchEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool control = mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown();

    // X delivers Backspace as its own key code, never as the DEL character.
    if (key.getKeyCode() == juce::KeyPress::backspaceKey)
    {
        if (control || mods.isShiftDown())
            return false;

        // On an empty text this removes nothing, yet the key still counts as taken.
        searchText = searchText.dropLastCharacters (1);
        prepareText();
        repaint();
        return true;
    }

    const auto character = key.getTextCharacter();
    constexpr juce::juce_wchar deleteCharacter = 0x7f;

    // A key press that carries no text gives character 0, which lies below the blank and is
    // refused here as well.
    if (control || character < ' ' || character == deleteCharacter)
        return false;

    searchText += juce::String::charToString (character);
    prepareText();
    repaint();
    return true;
}

void SelectionSearchEditor::resized()
{
    prepareText();
}

void SelectionSearchEditor::prepareText()
{
    shownText.clear();
    shownText.addFittedText (font, searchText.isEmpty() ? hintText : searchText, 0.0f, 0.0f, (float) getWidth(),
                             (float) getHeight(), juce::Justification::centred, 1);
}

void SelectionSearchEditor::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (textColour));
    shownText.draw (g);
}
