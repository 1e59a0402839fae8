#pragma once

// The list that chooses a rack slot's module on the control panel: "None" ("No Instrument" for the
// instrument slot) with id 1, then the entries of its populators (CorvPluginListPopulator): the
// help entry where the slot has one, then the modules of the slot's catalogue list, ids running on
// from 2. A choice loads the module into the slot (or empties it for "None"); a failed load shows
// the loader's text in an "Error" box. refresh() fills the list again and shows the slot's module:
// selected when the list holds it, its name alone on the face when it does not (a module restored
// from a patch whose plug-in is gone), the first entry for an empty slot. The face takes the slot's
// group colour, darkened by the style's shade, while the slot holds a module.
//
// addPluginList() makes one for a section.
//
// Message thread only.

#include "ui/editors/CorvPluginListPopulator.h"
#include "ui/toolkit/CorvList.h"

#include <memory>
#include <vector>

class SectionComponent;

class CorvPluginList : public CorvList,
                       public CorvListListener
{
public:
    /** The main window and the context's collaborators must outlive the list; slot is 0 to 13. */
    CorvPluginList (MainWindow& main, const UiContext& context, const juce::String& name, int slot);
    ~CorvPluginList() override;

    /** Appends a populator, which the list owns. */
    void addPopulator (std::unique_ptr<CorvPluginListPopulator> populator);

    /** Fills the list again from the populators and shows the slot's module (see above). */
    void refresh();

    /** Acts on the choice: "None" empties the slot; an entry goes to its populator's choose(), and
        when that replaces the module the other populators are cleared; errors go to an info box. */
    void listChanged (CorvList& list) override;

    int getRackSlot() const override { return slot; }
    SlotEditorHolder* getRackSlotHolder() const override;

    /** The group colour of the slot, shaded by the style: the face of a loaded slot. */
    juce::Colour getLoadedFaceColour() const;

    /** The first entry's text: "No Instrument" for the instrument slot, else "None". */
    static juce::String emptyEntryText (int slot);

private:
    void showErrors (const juce::StringArray& errors);
    void updateFaceColour();

    UiContext context;
    const int slot;
    std::vector<std::unique_ptr<CorvPluginListPopulator>> populators;
    std::vector<int> entryCounts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvPluginList)
};

/** Makes a rack-slot list for the section, named and with the tooltip, with the help entry when
    withHelp, then the module filler with the companion and program list (either may be null);
    brings the companion to the front. The section owns the list, which is filled and visible. */
CorvPluginList* addPluginList (SectionComponent& section, MainWindow& main, const UiContext& context,
                               const juce::String& name, int slot, juce::Component* companion,
                               CorvProgramList* programList, bool withHelp, const juce::String& tooltip);
