#include "ui/editors/OscilloscopeVisualization.h"

#include "model/RackSlot.h"

#include <cmath>
#include <limits>

const juce::String OscilloscopeVisualization::displayName { "Oscilloscope" };

namespace
{
constexpr double lowScopeWidthShare = 0.6;
} // namespace

OscilloscopeVisualization::OscillatorComponent::OscillatorComponent (UiContext& contextToUse)
    : context (contextToUse)
{
    setOpaque (true);
    setBufferedToImage (true);
    setInterceptsMouseClicks (false,
                              false); // in a low panel it covers the header band, whose clicks open and close the panel
    startTimer (tickIntervalMs);
}

OscilloscopeVisualization::OscillatorComponent::~OscillatorComponent()
{
    stopTimer();
}

void OscilloscopeVisualization::OscillatorComponent::tick()
{
    if (! isVisible())
        return;

    if (const auto module = context.getRack().getModule (slotIndex (RackSlot::tool)))
        module->readSamples (traces.data(), juce::jmin (getWidth(), traceLength));

    repaint();
}

void OscilloscopeVisualization::OscillatorComponent::timerCallback()
{
    tick();
}

void OscilloscopeVisualization::OscillatorComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (groundColour));

    if (w > 0)
    {
        g.setColour (juce::Colour (centreLineColour));
        g.fillRect (0, h / 2, w, 1);
    }

    const int n = juce::jmin (w, traceLength);
    const int x0 = juce::jmax (0, (w - traceLength) / 2);
    const double scale = h / fullScaleDivisor;

    for (int trace = 0; trace < numTraces; ++trace)
    {
        g.setColour (juce::Colour (trace == 0 ? firstTraceColour : secondTraceColour));
        const float* samples = getTrace (trace);

        for (int i = 0; i < n; ++i)
        {
            const double y = samples[i] * scale + h / 2;
            if (std::abs (y) < (double) std::numeric_limits<int>::max()) // a sample that is not a number draws nothing
                g.fillRect (x0 + i, (int) y, 1, 1);
        }
    }
}

//==============================================================================
OscilloscopeVisualization::OscilloscopeVisualization (UiContext& context, MainWindow& main)
    : Visualization (displayName, context, main),
      scope (context)
{
    addAndMakeVisible (scope);
    scope.toBack();
}

OscilloscopeVisualization::~OscilloscopeVisualization()
{
    leaveEngine();
}

void OscilloscopeVisualization::resized()
{
    ProcessorEditor::resized();

    const int u = getStyle().unitSize;
    const int w = getWidth(), h = getHeight();
    const int b = u / bandMarginsPerUnit;

    // A tall panel shows its title on the header band above the view.
    const int band = (int) ((float) u * headerBandUnits);

    if ((float) h > lowPanelUnits * (float) u)
        scope.setBounds (b, band, w - 2 * b, h - band);
    else
        scope.setBounds (w / 4, 0, (int) (lowScopeWidthShare * w), h);
}
