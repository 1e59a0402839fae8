/*
 * Connects a tool-slot display to the engine once its base is bound and named, and disconnects it
 * before teardown; both song modes refuse to start unless a subclass overrides them.
 */
#include "ui/editors/Visualization.h"

#include "model/RackSlot.h"

Visualization::Visualization (const juce::String& name, UiContext& contextToUse, MainWindow& mainToUse)
    : ProcessorEditor (contextToUse, mainToUse, slotIndex (RackSlot::tool))
{
    setName (name);
    feed = std::make_unique<DisplayFrameFeed> (getContext(), *this);
}

Visualization::~Visualization()
{
    leaveEngine();
}

bool Visualization::startFirstMode()
{
    return false;
}

void Visualization::stopFirstMode()
{
}

bool Visualization::startSecondMode()
{
    return false;
}

void Visualization::stopSecondMode()
{
}
