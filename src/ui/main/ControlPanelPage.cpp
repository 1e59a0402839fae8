/*
 * Gives every control panel page the same string as component name and component ID.
 */
#include "ui/main/ControlPanelPage.h"

const juce::String ControlPanelPage::pageName { "Advanced" };

ControlPanelPage::ControlPanelPage (UiStyle& styleToUse)
    : CorvComponent (styleToUse)
{
    setName (pageName);
    setComponentID (pageName);
}

ControlPanelPage::~ControlPanelPage() = default;
