#pragma once

// The rack's measured frequency response: one light green pixel per frequency bin (bins 0 to 511,
// one pixel each, whatever the width), on a linear gain scale where unit gain lies a tenth of the
// height above the bottom row and a gain of 10 at the top; grey lines at zero and unit gain and
// grey ticks at 100 Hz to 1 kHz (at 44.1 kHz). Black, with no scale, without a capture or before
// its first measurement.
//
// Every 66 ms (tick()) it copies the newest magnitudes from the context's player into its own
// array and repaints; paint() draws that copy. The tick also stops a capture that the tool slot
// no longer holds a frequency-response module for.
//
// Reads: the context's player (the capture) and rack (the tool slot's module). Message thread only.

#include "ui/bridge/UiContext.h"
#include "ui/toolkit/CorvComponent.h"

#include <array>

class FreqResponseComponent : public CorvComponent,
                              private juce::Timer
{
public:
    static constexpr int numBins = 512;
    static constexpr int tickIntervalMs = 66;

    /** A magnitude of 1 lies unitGainShare of the height above the bottom row. */
    static constexpr double unitGainShare = 0.1;

    /** The ticks: every tickStepHz up to lastTickHz, at x = f / hzPerPixel rounded, 3 pixels tall. */
    static constexpr int tickStepHz = 100;
    static constexpr int lastTickHz = 1000;
    static constexpr double hzPerPixel = 5.383301;
    static constexpr int tickLength = 3;

    static constexpr juce::uint32 responseColour = 0xff90ee90;
    static constexpr juce::uint32 scaleColour = 0xff808080;

    /** The context must outlive the view. */
    explicit FreqResponseComponent (UiContext& context);
    ~FreqResponseComponent() override;

    /** One tick, open to a test's clock: stops a capture the tool slot no longer shows, copies the
        newest measurement and repaints. */
    void tick();

    /** Whether the last tick found a measurement to draw. */
    bool hasResponse() const noexcept { return measured; }

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    UiContext& context;
    std::array<float, numBins> magnitudes {};
    bool measured = false;

    JUCE_DECLARE_NON_COPYABLE (FreqResponseComponent)
};
