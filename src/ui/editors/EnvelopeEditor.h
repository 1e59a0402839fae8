#pragma once

// A display and editor of a looping modulation envelope (the pad synthesiser's sweep shape): each
// point as a dot at the end of its segment, one second of envelope across the width, level 1 at
// the top edge and -1 at the bottom; red segments and dots on black, the selected dot blue. The
// pointer selects the nearest point within the width; releasing the mouse gives the selected
// point the level of the pointer's height (not limited to -1 to 1), through the setter the owner
// hands in. A one-pixel cursor runs through the loop while notes are held: the engine's display
// frames give the first held note's age, and a frame without notes sends it back to the start.
//
// What paint() draws is prepared when the envelope or the size changes (layOut()) and when a frame
// comes; paint() reads neither the module nor the engine. A loop shorter than half a millisecond
// has no cursor.
//
// Message thread only: built, fed by the engine's update (DisplayFrameFeed) and destroyed there.
// The envelope must outlive the editor.

#include "instruments/samples/BreakpointEnvelope.h"
#include "ui/bridge/DisplayFrameFeed.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class EnvelopeEditor : public juce::Component,
                       public DisplayFrameFeed::Listener
{
public:
    /** Writes one point's level into the envelope's owner. */
    using LevelSetter = std::function<void (int pointIndex, float level)>;

    /** Shows the envelope and listens to the context's display frames until destroyed. The
        context and the envelope must outlive the editor. */
    EnvelopeEditor (UiContext& context, const BreakpointEnvelope& envelope, LevelSetter setLevel);

    /** Leaves the engine first. */
    ~EnvelopeEditor() override;

    /** Reads the envelope's points again into the screen positions paint() draws. */
    void layOut();

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** Selects the point nearest to x within the width; repaints when the selection changed. */
    void pointerAt (int x);

    /** Gives the selected point the level of height y, then repaints. */
    void releasedAt (int y);

    /** The cursor follows the first held note, or returns to the start (without a repaint). */
    void frameReady (const TarvexFrame& frame) override;

    int getSelectedPoint() const noexcept { return selectedPoint; }
    int getPositionMs() const noexcept { return positionMs; }

    /** The cursor's column; none for a loop shorter than half a millisecond or a height under 1. */
    std::optional<int> getCursorX() const noexcept;

    /** The dots' centres on screen, in point order. */
    const std::vector<juce::Point<float>>& getDotCentres() const noexcept { return dots; }

    static constexpr juce::uint32 groundColour = 0xff000000;
    static constexpr juce::uint32 lineColour = 0xffff0000;
    static constexpr juce::uint32 selectedColour = 0xff0000ff;

    /** The dots' diameter in pixels. */
    static constexpr float dotDiameter = 10.0f;

private:
    float screenY (float level) const noexcept;

    const BreakpointEnvelope& envelope;
    const LevelSetter setLevel;
    int selectedPoint = -1;
    int positionMs = 0;

    std::vector<juce::Point<float>> dots; // prepared by layOut()
    float loopMs = 0.0f;                  // prepared by layOut()

    std::unique_ptr<DisplayFrameFeed> feed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeEditor)
};
