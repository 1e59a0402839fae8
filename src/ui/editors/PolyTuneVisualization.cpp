#include "ui/editors/PolyTuneVisualization.h"

const juce::String PolyTuneVisualization::displayName { "Poly Tuner" };

namespace
{
/** The dials' top in units: below the header band. */
constexpr int dialsTopUnits = 2;
} // namespace

PolyTuneVisualization::PolyTuneVisualization (UiContext& context, MainWindow& main)
    : Visualization (displayName, context, main),
      tuner (context.getStyle())
{
    addAndMakeVisible (tuner);
    addComponentListener (this);
}

PolyTuneVisualization::~PolyTuneVisualization()
{
    leaveEngine();
    removeComponentListener (this);
    tuner.stopTimer();
}

void PolyTuneVisualization::resized()
{
    ProcessorEditor::resized();

    const int u = getStyle().unitSize;
    tuner.setBounds (0, dialsTopUnits * u, getWidth(), getHeight() - dialsTopUnits * u);
}

void PolyTuneVisualization::frameReady (const TarvexFrame&)
{
    getContext().getPlayer().copyRecognitionFrame (tuner.getFrame());
    tuner.frameArrived(); // also after a skipped copy: the old copy is shown again
}

void PolyTuneVisualization::componentVisibilityChanged (juce::Component&)
{
    if (isVisible())
    {
        tuner.reset();
        tuner.startTimer (PolyTunerComponent::tickIntervalMs);
    }
    else
    {
        tuner.stopTimer();
        repaint();
    }
}
