#pragma once

// The editor of the tool module "Waveform": a scrolling strip (WaveDisplay) of the input level the
// recognition reports with each engine display frame, tinted by the brightest tracked note. Every
// frame is taken in while the editor lives, shown or not; the strip is repainted on the editor's
// own 66 ms timer while the editor is visible.
//
// Reads: the engine's display frames (through its Visualization base). Message thread only.

#include "ui/editors/Visualization.h"
#include "ui/editors/WaveDisplay.h"

class WaveformVisualization : public Visualization,
                              private juce::Timer
{
public:
    /** The panel's title. */
    static const juce::String displayName;

    /** How often the strip is repainted while visible. */
    static constexpr int repaintIntervalMs = 66;

    WaveformVisualization (UiContext& context, MainWindow& main);
    ~WaveformVisualization() override;

    /** The program list as the base places it; the strip below the header band, or in the middle
        60 % of a panel too low for the band. */
    void resized() override;

    /** Takes the frame's input level and its brightest note into the strip. */
    void frameReady (const TarvexFrame& frame) override;

    /** Repaints while visible; the timer's call, open to a test's clock. */
    void tick();

    WaveDisplay& getDisplay() noexcept { return display; }

private:
    void timerCallback() override;

    WaveDisplay display;

    JUCE_DECLARE_NON_COPYABLE (WaveformVisualization)
};
