#pragma once

// The CPU area in the control panel's top-right corner: a "CPU" label right-aligned before the CPU
// display (CPUComponent), on the side areas' dark grey ground. The panel's staggered update reaches
// the display through it.
//
// Layout (W wide; u = the style's unit size, s = u / 6): the label at (int(W - 6.3u), u + 2s, 3u,
// u), the display at (int(W - 2.9u), u + 2s, int(2.5u), u). An area 253 wide at u 26 has the label
// at (89, 34, 78, 26) and the display at (177, 34, 65, 26).
//
// Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/main/CPUComponent.h"
#include "ui/toolkit/SectionComponent.h"

class TopRightComponent : public SectionComponent
{
public:
    /** The ground of the panel's side areas. */
    static constexpr juce::uint32 sideAreaGround = 0xff303030;

    /** The context's collaborators must outlive the area. */
    explicit TopRightComponent (const UiContext& context);
    ~TopRightComponent() override;

    int getNumRows() override { return 2; }
    void update() override;
    void resized() override;
    void layoutContent() override;

    juce::Label& getCpuLabel() const noexcept { return *cpuLabel; }
    CPUComponent& getCpu() const noexcept { return *cpu; }

private:
    std::unique_ptr<juce::Label> cpuLabel;
    std::unique_ptr<CPUComponent> cpu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopRightComponent)
};
