#pragma once

// The control panel as the main window sees it: the page the window builds on its tick whenever it
// has none, and refreshes after changes that other sections must show. makeControlPanel() is the
// one place that decides which panel that is: the AdvancedControlComponent of the program's
// section table.
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvComponent.h"

#include <memory>

class MainComponent;

class ControlPanelPage : public CorvComponent
{
public:
    /** The page's component name and id. */
    static const juce::String pageName;

    explicit ControlPanelPage (UiStyle& styleToUse);
    ~ControlPanelPage() override;

    /** Re-reads the sections; rebuildModules also builds the rack modules' editors anew. */
    virtual void refresh (bool rebuildModules) = 0;

    /** Builds the module panel of the one rack slot (and its editor) anew, leaving the other
        panels and what their editors hold as they are. */
    virtual void rebuildModule (int slot) = 0;
};

/** The control panel for the main window, built from the window's context. */
std::unique_ptr<ControlPanelPage> makeControlPanel (MainComponent& mainWindow, const UiContext& context);
