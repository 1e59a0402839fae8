#pragma once

// A main window of 1000 x 667 (25 rows: unit 26) over a context of fakes, with the terms accepted
// and the timer stopped, for the tests of the control panel, its footer and the preferences
// dialog. showPanel() ticks once, which builds the program's panel.
//
// Message thread only (the test's thread).

#include "support/UiContextFixture.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/MainComponent.h"

#include <memory>

namespace fixtures
{
class ControlPanelFixture : public UiContextFixture
{
protected:
    void SetUp() override
    {
        style.fillPalette();
        fakes.session.acceptTerms();
    }

    std::unique_ptr<MainComponent> makeWindow()
    {
        auto made = std::make_unique<MainComponent> (context, std::vector<PageRecord> {}, nullptr);
        made->setSize (1000, 667);
        return made;
    }

    /** The window with the program's control panel, built by one tick. */
    AdvancedControlComponent& showPanel()
    {
        window = makeWindow();
        window->heartbeat();
        return getPanel();
    }

    AdvancedControlComponent& getPanel() const
    {
        auto* panel = dynamic_cast<AdvancedControlComponent*> (window->getPage());
        jassert (panel != nullptr);
        return *panel;
    }

    std::unique_ptr<MainComponent> window;
};
} // namespace fixtures
