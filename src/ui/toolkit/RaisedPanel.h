#pragma once

// The raised bar of section headers and text buttons: a dark outline around a fill that is plain
// for dark colours (with a lighter second outline) and shaded downwards for the others, linearly
// along a wide bar, radially from near the top of a tall one. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

/** Below this brightness (largest channel / 255) a colour counts as dark and is filled plain. */
inline constexpr float raisedPanelDarkBrightness = 0.2f;

/** deepShade darkens the foot of a tall bar more strongly. */
void drawRaisedPanel (juce::Graphics& g, int x, int y, int width, int height, int cornerSize, juce::Colour colour,
                      bool deepShade);

/** The largest of a colour's red, green and blue, divided by 255. */
float largestChannel (juce::Colour colour);
