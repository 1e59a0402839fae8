#pragma once

// The editor of the tool module "Oscilloscope": a dark trace view (OscillatorComponent) behind the
// program list, filling the panel below the header band (which shows the title) but a margin
// either side, or the middle 60 % of a panel too low for the header band. Fifteen times a second, while shown, the view asks the tool slot's module
// for 512 samples from the module's read position, which the module keeps on the same phase of
// the note it hears, so a periodic signal stands still. The samples fill the first trace (light
// blue); the second trace (light green) stays flat, as the module offers only one channel.
//
// Reads: the tool slot's module (readSamples()). Message thread only.

#include "ui/editors/Visualization.h"

#include <array>

class OscilloscopeVisualization : public Visualization
{
public:
    static const juce::String displayName;

    /** The traces: one pixel per sample, centred in the view, over a dark ground and centre line. */
    class OscillatorComponent : public juce::Component,
                                private juce::Timer
    {
    public:
        static constexpr int traceLength = 512;
        static constexpr int numTraces = 2;
        static constexpr int tickIntervalMs = 66;

        static constexpr juce::uint32 groundColour = 0xff202020;
        static constexpr juce::uint32 centreLineColour = 0xffd3d3d3;
        static constexpr juce::uint32 firstTraceColour = 0xffadd8e6;
        static constexpr juce::uint32 secondTraceColour = 0xff90ee90;

        /** Full scale (1.0) lies h / fullScaleDivisor below the centre line. */
        static constexpr double fullScaleDivisor = 2.1;

        /** The context must outlive the view. */
        explicit OscillatorComponent (UiContext& context);
        ~OscillatorComponent() override;

        /** One tick, open to a test's clock: while the view is visible, reads min(width,
            traceLength) samples from the tool slot's module into the first trace and repaints. */
        void tick();

        /** The samples of a trace (0 or 1). */
        const float* getTrace (int trace) const noexcept { return traces.data() + trace * traceLength; }

        void paint (juce::Graphics& g) override;

    private:
        void timerCallback() override;

        UiContext& context;
        std::array<float, numTraces * traceLength> traces {};
    };

    OscilloscopeVisualization (UiContext& context, MainWindow& main);
    ~OscilloscopeVisualization() override;

    /** The program list as the base places it; with u the unit size and t = int(1.4 u) the header
        band: the view at (u/6, t, w - 2 (u/6), h - t) in a panel taller than 2.5 u, else at
        (w/4, 0, trunc(0.6 w), h). */
    void resized() override;

    OscillatorComponent& getScope() noexcept { return scope; }

private:
    OscillatorComponent scope;

    JUCE_DECLARE_NON_COPYABLE (OscilloscopeVisualization)
};
