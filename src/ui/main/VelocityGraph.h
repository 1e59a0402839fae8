#pragma once

// The velocity section's graph over 48 pitches from the instrument's lowest open string: grey
// bars of the velocity stage's response (gain x tone factor) and, lighter, the velocity of each
// note sounding now. The section copies the player's recognition frame into the graph every
// update; the graph keeps that copy and a table of velocities, so that after the first update
// neither the copy nor the painting allocates, and it is repainted only when the table changed
// (the player hands a frame over every block, most of them the same). paint() draws what prepareResponse(),
// takeFrame() and resized() prepared: the sunken ground is drawn once per size and kept as
// rectangles of one colour, which the renderer fills without allocating (an image it would not).
//
// Message thread only.

#include "model/TarvexFrame.h"
#include "ui/bridge/UiContext.h"
#include "ui/toolkit/RectanglePicture.h"

#include <array>

class MainWindow;

class VelocityGraph : public juce::Component
{
public:
    static constexpr int numPitches = 48;
    static constexpr int numColumns = 50; // a free column on each side
    static constexpr int numVelocityPitches = 127;
    static constexpr juce::uint32 responseColour = 0xff555555;
    static constexpr float noteLightening = 0.71428573f; // share of the distance to white kept

    /** The window and the context's collaborators outlive the graph. */
    VelocityGraph (MainWindow& main, const UiContext& context);

    /** Takes the player's latest recognition frame into the velocity table; true when the table
        changed, false when it reads as before or (table kept) while the render thread was
        handing a frame over. */
    bool takeFrame();

    /** Reads the tuning's lowest pitch, the velocity gain and the tone factors that paint()
        draws, and repaints. */
    void prepareResponse();

    /** The lowest pitch the graph shows (its first column). */
    int getBasePitch() const noexcept { return basePitch; }

    /** The velocity (0 to 127) sounding at a pitch; 0 outside 0 to 126 or where none sounds. */
    float getVelocityAt (int pitch) const noexcept;

    /** The colour of a sounding note's bar: the plain colour lightened. */
    static juce::Colour lightenedForNotes (juce::Colour plain);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    MainWindow& main;
    UiContext context;
    TarvexFrame frame;
    std::array<float, numVelocityPitches> velocities {};
    std::array<float, numPitches> response {}; // gain x tone factor of each column's pitch
    RectanglePicture ground;                   // the sunken panel, drawn once per size
    int basePitch = Tuning::guitar().pitches[0];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelocityGraph)
};
