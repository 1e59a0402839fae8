/*
 * Builds the body of a plug-in editor from one button and a caption, and passes clicks on to the
 * rack. The rack receives the slot and this editor's window factory, which was given the style and
 * the slot's title at construction. Layout counts in whole units plus small margins.
 */
#include "ui/editors/ExternalProcessorEditor.h"

#include "ui/bridge/SlotModuleNames.h"
#include "ui/toolkit/CorvProgramList.h"

const juce::String ExternalProcessorEditor::showText { "Show" };
const juce::String ExternalProcessorEditor::showTooltip { "Open the plugin's user interface in a new window" };
const juce::String ExternalProcessorEditor::programText { "Program" };

namespace
{
/** Rows of the body, in units from the top, and the margins added to each. */
constexpr int showRow = 3;
constexpr int captionRow = 6;
constexpr int captionMargins = 2;
constexpr int listRow = 7;
constexpr int listMargins = 3;
} // namespace

ExternalProcessorEditor::ExternalProcessorEditor (UiContext& context, MainWindow& main, int slot)
    : ProcessorEditor (context, main, slot),
      windowFactory (&context.getStyle(), SlotModuleNames::slotTitle (slot))
{
    auto& style = getStyle();
    programLabel = addLabel (programText, {}, labelFontName);
    programLabel->setJustificationType (juce::Justification::centred);
    programLabel->setFont (style.useBebasForLabels ? style.bebas : style.optima);

    showButton = addButton (this, showText, showTooltip);
}

ExternalProcessorEditor::~ExternalProcessorEditor()
{
    // Both go before windowFactory, which as the last member would otherwise be destroyed first.
    programLabel.reset();
    showButton.reset();
}

void ExternalProcessorEditor::resized()
{
    const int u = getStyle().unitSize;
    const int s = u / bandMarginsPerUnit;
    const int width = getWidth() - 2 * s;
    showButton->setBounds (s, showRow * u, width, u);

    auto* list = getProgramList();

    if (list == nullptr)
        return;

    // With u = 30 and s = 5 the caption starts at 190 and ends at 220, and the list follows at
    // 225.
    programLabel->setBounds (s, captionRow * u + captionMargins * s, width, u);
    list->setBounds (s, listRow * u + listMargins * s, width, u);
}

int ExternalProcessorEditor::getPreferredWidth (int)
{
    // The cast drops the fraction: a unit of 32 gives 172.8, so 172.
    return (int) (preferredWidthUnits * (float) getStyle().unitSize);
}

void ExternalProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == showButton.get())
        getContext().getRack().showModuleWindow (getSlot(), &windowFactory);
}
