#pragma once

// A waveform view that polls a module for its current samples: every 30 ms, while the view itself
// is set visible, it reads 512 samples from the module (readSamples(); a module that fills
// nothing leaves them at zero) and repaints when they differ from the ones it shows; hidden, it
// reads nothing and its timer stops until it is shown again. It draws a light grey
// centre line and one light green pixel per sample on black, a sample of 1 lying h / 2.1 pixels
// below the centre line; samples beyond the width fall outside.
//
// Opaque and buffered to an image; paint() draws only the samples the last poll read.
//
// Message thread only. The module must outlive the view (its editor holds it).

#include "model/VSTHostProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class OscillatorComponent : public juce::Component,
                            private juce::Timer
{
public:
    /** How many samples a poll reads and the view draws. */
    static constexpr int numSamples = 512;

    /** How often the view polls its module. */
    static constexpr int pollIntervalMs = 30;

    static constexpr juce::uint32 groundColour = 0xff000000;
    static constexpr juce::uint32 centreLineColour = 0xffd3d3d3;
    static constexpr juce::uint32 sampleColour = 0xff90ee90;

    /** Shows the module's samples (none: the view stays at zero); polls while visible. */
    explicit OscillatorComponent (VSTHostProcessor* module);

    /** Stops polling. */
    ~OscillatorComponent() override;

    /** The timer's work: only while the view is set visible, reads the module's samples afresh
        and repaints when they changed. */
    void poll();

    /** Whether the view polls (it is set visible). */
    bool isPolling() const { return isTimerRunning(); }

    /** Starts or stops polling with the view's own visible flag. */
    void visibilityChanged() override;

    void paint (juce::Graphics& g) override;

    const std::array<float, numSamples>& getSamples() const noexcept { return samples; }

private:
    void timerCallback() override { poll(); }

    VSTHostProcessor* const processor;
    std::array<float, numSamples> samples {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscillatorComponent)
};
