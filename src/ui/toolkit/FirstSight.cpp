#include "ui/toolkit/FirstSight.h"

FirstSight::FirstSight (juce::Component& component, std::function<void()> seen)
    : juce::ComponentMovementWatcher (&component),
      onSeen (std::move (seen))
{
    check();
}

FirstSight::~FirstSight() = default;

void FirstSight::check()
{
    auto* component = getComponent();

    if (seenOnce || component == nullptr || ! component->isShowing())
        return;

    seenOnce = true;

    if (onSeen != nullptr)
        onSeen();
}
