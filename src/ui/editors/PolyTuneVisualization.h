#pragma once

// The editor of the tool module "Poly Tuner": the tuner's dials (PolyTunerComponent) below the
// header band. When the engine reports a display frame, it copies the player's recognition frame
// (which never waits: a busy player leaves the last copy, which the next tick shows again) into the
// dials' own frame; the dials follow it on their 33 ms timer, which runs while the editor is
// visible. Becoming visible starts the dials over; being hidden stops them.
//
// Reads: the context's player (its recognition frame). Message thread only.

#include "ui/editors/PolyTunerComponent.h"
#include "ui/editors/Visualization.h"

class PolyTuneVisualization : public Visualization,
                              private juce::ComponentListener
{
public:
    /** The panel's title. */
    static const juce::String displayName;

    PolyTuneVisualization (UiContext& context, MainWindow& main);
    ~PolyTuneVisualization() override;

    /** The program list as the base places it; the dials at (0, 2u, w, h - 2u). */
    void resized() override;

    /** Copies the player's recognition frame for the dials; the display frame is not used. */
    void frameReady (const TarvexFrame& frame) override;

    PolyTunerComponent& getTuner() noexcept { return tuner; }

private:
    void componentVisibilityChanged (juce::Component& component) override;

    PolyTunerComponent tuner;

    JUCE_DECLARE_NON_COPYABLE (PolyTuneVisualization)
};
