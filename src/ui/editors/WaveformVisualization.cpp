/*
 * Feeds the strip one level and one brightness per engine frame and repaints it on a separate
 * timer, so frames that arrive between two ticks appear together.
 */
#include "ui/editors/WaveformVisualization.h"

#include "model/TarvexFrame.h"

const juce::String WaveformVisualization::displayName { "Waveform" };

namespace
{
/** The strip's top in units, below the header band, and the share of a low panel's width. */
constexpr int waveStripTopUnits = 2;
constexpr double lowStripWidthShare = 0.6;
} // namespace

WaveformVisualization::WaveformVisualization (UiContext& context, MainWindow& main)
    : Visualization (displayName, context, main),
      display (context.getStyle())
{
    addAndMakeVisible (display);
    startTimer (repaintIntervalMs);
}

WaveformVisualization::~WaveformVisualization()
{
    // The strip is destroyed before the base class is, so frames must stop here rather than in the
    // base's destructor.
    leaveEngine();
    stopTimer();
}

void WaveformVisualization::resized()
{
    ProcessorEditor::resized();

    const int u = getStyle().unitSize;
    const int w = getWidth();
    const int h = getHeight();
    const int m = u / bandMarginsPerUnit;

    // With u = 20 the low layout applies up to h = 50; there a panel 400 wide gets a strip at x =
    // 100, 240 wide and 10 high.
    if ((float) h > lowPanelUnits * (float) u)
        display.setBounds (m, waveStripTopUnits * u, w - 2 * m, h - waveStripTopUnits * u);
    else
        display.setBounds (w / 4, 0, (int) (lowStripWidthShare * w), h - waveStripTopUnits * u);
}

void WaveformVisualization::frameReady (const TarvexFrame& frame)
{
    // Stays 0 when the frame has no notes, which makes the bar grey.
    float brightest = 0.0f;

    for (const auto& note : frame.notes)
        brightest = std::max (brightest, note.brightness);

    display.push (frame.analysis.inputLevel, brightest);
}

void WaveformVisualization::tick()
{
    if (isVisible())
        repaint();
}

void WaveformVisualization::timerCallback()
{
    tick();
}
