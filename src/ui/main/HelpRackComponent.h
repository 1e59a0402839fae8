#pragma once

// The hint box below the control panel's top bar: the side areas' dark grey ground holding the
// TooltipComponent, half a unit in from either side.
//
// Message thread only.

#include "ui/main/TooltipComponent.h"
#include "ui/toolkit/SectionComponent.h"

class HelpRackComponent : public SectionComponent
{
public:
    /** The context's collaborators must outlive the box. */
    explicit HelpRackComponent (const UiContext& context);
    ~HelpRackComponent() override;

    int getNumRows() override { return 2; }
    void resized() override;

    /** Passes the control panel's update on to the hint box. */
    void update() override;

    TooltipComponent& getHintBox() const noexcept { return *hintBox; }

private:
    std::unique_ptr<TooltipComponent> hintBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpRackComponent)
};
