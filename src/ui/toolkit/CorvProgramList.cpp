/*
 * Fills a list with the program names of a slot's module and applies the user's choice back to it
 * by name. A popup choice passes through itemSelected() to the base list and comes back in
 * listChanged(), because the list listens to itself. The module is fetched from the slot anew each
 * time, so an emptied slot is handled by a null check.
 */
#include "ui/toolkit/CorvProgramList.h"

#include "model/SlotEditorWindow.h"

CorvProgramList::CorvProgramList (MainWindow& main, const juce::String& name, SlotEditorHolder& slotToUse)
    : CorvList (main, name, false, true),
      slot (slotToUse)
{
    addListener (this);
}

CorvProgramList::~CorvProgramList()
{
    removeListener (this);
}

void CorvProgramList::refreshPrograms()
{
    setSelectedIndex (-1, false);
    clearItems();
    setDisplayedText ({});

    juce::String current;
    juce::StringArray names;

    if (auto module = slot.getInstance())
    {
        current = module->getCurrentProgramName();
        module->getProgramNames (names);
    }

    for (int i = 0; i < names.size(); ++i)
        addItem (names[i], i + 1);

    setDisplayedText (current);
    setVisible (getNumItems() >= 2);
}

void CorvProgramList::showCurrentProgram()
{
    if (auto module = slot.getInstance())
        setDisplayedText (module->getCurrentProgramName());
}

void CorvProgramList::itemSelected (CorvSelectionSlider& popup, int index)
{
    // The selection is let go first (the face stays), so that choosing the selected entry still
    // tells the list and the module gets the program the user chose.
    setSelectedIndex (-1, false);
    CorvList::itemSelected (popup, index);
}

// openListSelector() asks this before highlighting the selected entry, which here need not be the
// module's current program.
bool CorvProgramList::highlightsSelectionInPopup() const
{
    return false;
}

void CorvProgramList::listChanged (CorvList& list)
{
    if (&list != this)
        return;

    const int index = getSelectedIndex();
    const auto chosen = index >= 0 && index < getNumItems() ? getItem (index).name : juce::String();

    auto module = slot.getInstance();
    if (module == nullptr)
        return;

    juce::StringArray names;
    module->getProgramNames (names);

    // Without this, the jmax() below would ask for program 0 of a module that has none.
    if (names.isEmpty())
        return;

    // indexOf() gives -1 for a name the module no longer has, which becomes 0.
    module->setCurrentProgram (juce::jmax (0, names.indexOf (chosen)));
}
