#pragma once

// The control panel's rack row (the module details area): one module panel (Module) per rack slot
// that holds a module, and always one for the description slot, side by side in the order
// description, slot 0, 1, ... 13. An open panel (the main window's open-module state) is as wide as
// its editor wants for the row's height less u/6 (5 units without an editor), a closed one is just
// its header, int(1.4 u) wide and read upwards; panels are u/6 apart, u/12 down and
// (height - u/12 - u/6) high, u the unit size. When the row is wider than the area, the open panels
// farthest from the selected slot are closed, one at a time (the one above the selection first at
// equal distance), until it fits; the selected one stays open. With several modules visible the
// row is centred, else it starts u/6 from the left; a centred row that is still too wide starts
// u/12 from the left, so that no panel lies off the left edge. The selected panel gives up the
// width the row still lacks then (down to its header), so that no panel lies off the right edge
// either: an editor wider than the whole row never hides the slots beside it, and shows whole,
// scaled down to the width it is left (PluginDetailsModule::setNaturalWidth()).
//
// The selected module is outlined: white after every refresh, fading by 0.2 a tick of the area's
// 100 ms timer to black, where the timer stops until the next refresh. The outline follows its
// module on every layout, and the place it leaves is painted again, so no outline stays where no
// module is selected. A right press on a panel's header opens the slot's module list, which the
// area keeps (it outlives the panels, which a choice rebuilds).
//
// refresh() lays the row out again, and with the rebuild request first builds every panel anew
// from the slots; rebuildModule() builds one slot's panel anew and leaves the others (and what
// their editors hold) as they are. The main window's tick rebuilds the panels of the slots whose
// module changed since their panels were built, so the row never shows a module the slot no
// longer holds.
//
// Message thread only.

#include "model/RackSlot.h"
#include "ui/bridge/UiContext.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/main/PluginDetailsModule.h"

#include <array>
#include <memory>

class CorvPluginList;
class MainWindow;

class PluginDetailsComponent : public CorvComponent,
                               public ControlPanelSection,
                               private juce::Timer
{
public:
    using Module = PluginDetailsModule;

    /** Width of an open panel without an editor, in units. */
    static constexpr int editorlessOpenUnits = 5;

    /** The outline's fade: a step per tick of this many milliseconds. */
    static constexpr int fadeIntervalMs = 100;
    static constexpr float fadeStep = 0.2f;

    /** The outline's colour at full brightness. */
    static constexpr juce::uint32 outlineColour = 0xffd3d3d3;

    /** The main window must outlive the row; the context is copied. Builds the panels. */
    PluginDetailsComponent (MainWindow& main, const UiContext& context);
    ~PluginDetailsComponent() override;

    /** Lays the panels out again, rebuildModules first building them anew from the slots; the
        outline flashes white again. */
    void refresh (bool rebuildModules);

    /** The control panel's refresh: the same as refresh(). */
    void refreshSection (bool rebuildModules) override;

    /** Builds the panel of the slot (0 to 14) anew from what the slot holds now, or removes it
        for an emptied slot, and lays the row out again; the other panels stay as they are. */
    void rebuildModule (int slot);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Rebuilds the panels of the slots whose module changed since their panels were built, then
        passes the tick on. */
    void update() override;

    /** One step of the outline's fade (the timer's tick). */
    void timerCallback() override;

    /** The outline's brightness, 0 to 1. */
    float getHighlightLevel() const noexcept { return highlightLevel; }

    /** The panel of the slot; null when the slot has none. */
    Module* getModule (int slot) const;

    /** Where the outline is drawn (around the selected module, grown by a pixel); empty for none. */
    juce::Rectangle<int> getOutline() const noexcept { return outline; }

    /** Opens the slot's module list popup (a right press on a panel's header). */
    void openSlotList (int slot);

    /** The slot's module list; null for a slot without one. */
    CorvPluginList* getSlotList (int slot);

private:
    void rebuildModules();
    void buildModule (int slot);
    void layoutModules();
    void placeModules();
    bool slotChanged (int slot) const;
    void repaintOutline (juce::Rectangle<int> area);
    int getModuleWidth (const Module& module) const;
    int getRowWidth() const;
    void collapseUntilRowFits();

    MainWindow& main;
    UiContext context;
    std::array<std::unique_ptr<Module>, numRackSlots> modules;
    std::array<std::unique_ptr<CorvPluginList>, numProcessedSlots> slotLists;
    float highlightLevel = 1.0f;
    juce::Rectangle<int> outline; // around the selected module; empty for none

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginDetailsComponent)
};
