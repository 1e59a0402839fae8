#pragma once

// The control panel's rack row: one module panel (Module) per rack slot that holds a module, and
// always one for the description slot, laid out left to right. Each panel is y = u/12 down and
// (height - u/6 - u/12) high, u the unit size; an open panel (the main window's open-module state)
// is as wide as its editor wants for the row's height less u/6 (5 units without an editor) and
// shows its header along its top; a closed one is just its header, int(1.4 u) wide and read
// upwards. refresh() lays the row out again, and with the rebuild request first builds every
// panel anew from the slots; the main window's tick also rebuilds when a slot's module changed
// since the last build, so the row never shows a module the slot no longer holds.
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/main/ControlPanelSection.h"
#include "ui/main/PluginDetailsModule.h"

#include <array>
#include <memory>

class MainWindow;

class PluginDetailsComponent : public CorvComponent,
                               public ControlPanelSection
{
public:
    using Module = PluginDetailsModule;

    /** Width of an open panel without an editor, in units. */
    static constexpr int editorlessOpenUnits = 5;

    /** The main window must outlive the row; the context is copied. Builds the panels. */
    PluginDetailsComponent (MainWindow& main, const UiContext& context);
    ~PluginDetailsComponent() override;

    /** Lays the panels out again; rebuildModules first builds them anew from the slots. */
    void refresh (bool rebuildModules);

    /** The control panel's refresh: the same as refresh(). */
    void refreshSection (bool rebuildModules) override;

    void resized() override;

    /** Rebuilds when a slot's module changed since the last build, then passes the tick on. */
    void update() override;

    /** The panel of the slot; null when the slot has none. */
    Module* getModule (int slot) const;

private:
    void rebuildModules();
    void layoutModules();
    bool slotsChanged();

    MainWindow& main;
    UiContext context;
    std::array<std::unique_ptr<Module>, UiContext::numRackSlots> modules;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginDetailsComponent)
};
