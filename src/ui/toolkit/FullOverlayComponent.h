#pragma once

// The shade over a whole window: what the help viewer shows for a help page that explains no area
// of the page, under the centred panel. It swallows every click.
//
// Message thread only.

#include "ui/toolkit/OverlayComponent.h"

class FullOverlayComponent : public OverlayComponent
{
public:
    using OverlayComponent::OverlayComponent;
    ~FullOverlayComponent() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullOverlayComponent)
};
