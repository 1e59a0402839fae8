/*
 * Ties an editor to the module in one rack slot and lays the module's program list over the right
 * half of the header band. The constructor returns early without a module or with too few
 * programs, so the methods that use programList test it for null first. A choice in that list
 * arrives in listChanged(), which sets the module's program and then runs the programChanged()
 * hook. The band arithmetic in resized(), getTitleEnd() and getWidthForTitle() describes one
 * layout and has to change together.
 */
#include "ui/editors/ProcessorEditor.h"

#include "model/SlotEditorWindow.h"
#include "ui/bridge/SlotModuleNames.h"
#include "ui/toolkit/CorvProgramList.h"
#include "ui/toolkit/MainWindow.h"
#include "ui/toolkit/TextFit.h"

#include <cmath>

const juce::String ProcessorEditor::programListName { "Select Program" };
const juce::String ProcessorEditor::programListTooltip { "Select a program" };

namespace
{
/** Fewer programs than this show no program list. */
constexpr int minProgramsForList = 2;

} // namespace

ProcessorEditor::ProcessorEditor (UiContext& contextToUse, MainWindow& mainToUse, int slotToShow)
    : CorvComponent (contextToUse.getStyle()),
      context (contextToUse),
      main (mainToUse),
      slot (slotToShow)
{
    // A null holder leaves processor null too, so the constructor returns before *holder is used
    // for the program list.
    auto* holder = context.getRack().getSlot (slot);

    if (holder != nullptr)
        processor = holder->getInstance();

    setInterceptsMouseClicks (false, true);

    if (processor == nullptr)
        return;

    setName (SlotModuleNames::titleOf (*processor));

    juce::StringArray programNames;
    processor->getProgramNames (programNames);

    if (programNames.size() < minProgramsForList)
        return;

    programList = std::make_unique<CorvProgramList> (main, programListName, *holder);
    programList->refreshPrograms();
    programList->setRepaintsOnMouseActivity (false);
    programList->setTooltip (programListTooltip);
    addAndMakeVisible (*programList);
}

ProcessorEditor::~ProcessorEditor()
{
    programList.reset();
}

void ProcessorEditor::resized()
{
    if (programList == nullptr)
        return;

    const int w = getWidth();
    const int u = getStyle().unitSize;
    const int b = u / bandMarginsPerUnit;
    // With u = 24 (b = 4) and w = 240 the list starts at 132 and is 104 wide, ending at 236, one
    // margin before the right edge.
    programList->setBounds (w / 2 + 3 * b, b, w / 2 - 4 * b, u);
}

int ProcessorEditor::getTitleEnd() const noexcept
{
    if (programList == nullptr || ! placesProgramListOnBand())
        return -1;

    const int b = getStyle().unitSize / bandMarginsPerUnit;
    // In the same example this gives 128, one margin before the list's left edge at 132.
    return getWidth() / 2 + 2 * b;
}

int ProcessorEditor::getWidthForTitle (float titleWidth, int width) const noexcept
{
    if (! placesProgramListOnBand())
        return width;

    // Beside a list, u = 24 and a title 150 wide ask for 2 * (150 + 8) + 1 = 317: the title then
    // runs from 16 to 317 / 2 + 8 = 166, exactly its 150.
    const int b = getStyle().unitSize / bandMarginsPerUnit;
    const int title = (int) std::ceil (titleWidth);

    // Alone on the band, the title has the panel (a pixel wider than the editor on either side)
    // less the header's margin of 4b on either side; where even its smallest size would be cut,
    // the editor widens to show it at its size.
    if (programList == nullptr)
    {
        // With width 240 and b = 4 the box is 210. A title that still fits there at its smallest
        // scale keeps the width; otherwise a title 250 wide asks for 250 + 32 = 282.
        const int box = width + 2 - 8 * b;
        return (float) box >= titleWidth * TextFit::smallestScale ? width : juce::jmax (width, title + 8 * b);
    }

    // The title starts 4b in (the header's margin) and ends at w / 2 + 2b (getTitleEnd()).
    return juce::jmax (width, 2 * (title + 2 * b) + 1);
}

int ProcessorEditor::getPreferredWidth (int height)
{
    return height;
}

void ProcessorEditor::listChanged (CorvList& list)
{
    // Lists from makeList() report here as well, so only the program list itself may change the
    // program.
    if (programList == nullptr || &list != programList.get() || processor == nullptr)
        return;

    const int index = list.getSelectedIndex();

    if (index < 0 || index >= list.getNumItems())
        return;

    // Item ids count from 1 and programs from 0: id 3 selects program 2. The result is checked
    // against the module's present count, because followModule() can bind another module after the
    // list was filled.
    const int program = list.getItem (index).id - 1;

    if (program < 0 || program >= processor->getNumPrograms())
        return;

    processor->setCurrentProgram (program);
    programChanged();
}

void ProcessorEditor::programChanged()
{
}

// The caller owns the returned list and must keep it: the editor holds it only as a child
// component, and destroying it takes it off the editor.
std::unique_ptr<CorvList> ProcessorEditor::makeList (const juce::String& name,
                                                     std::initializer_list<std::pair<juce::String, int>> items)
{
    auto list = std::make_unique<CorvList> (main, name, false, false);
    list->addListener (this);
    list->setRepaintsOnMouseActivity (false);
    list->setTooltip (name);
    list->setComponentID (name);

    for (const auto& [itemName, id] : items)
        list->addItem (itemName, id);

    addAndMakeVisible (*list);
    return list;
}
