#pragma once

// The sunken panel that meters and graphs sit in: a rounded fill (darker when highlighted) with a
// dark line along its top edge and a light one along its bottom edge, between the corners, as if
// lit from below. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

/** Fill of a highlighted panel and of a plain one. */
inline constexpr juce::uint32 sunkenPanelHighlightedColour = 0xff242424;
inline constexpr juce::uint32 sunkenPanelColour = 0xff343434;

/** The one-pixel lines along the top and the bottom edge. */
inline constexpr juce::uint32 sunkenPanelTopLineColour = 0xff141414;
inline constexpr juce::uint32 sunkenPanelBottomLineColour = 0xff505050;

/** Fills (x, y, width, height) with corners of cornerSize and, where the corners leave room
    (x + cornerSize < x + width - cornerSize), draws the top line from (x + cornerSize, y) and the
    bottom line from (x + cornerSize, y + height - 1), each width - 2 cornerSize long. */
void drawSunkenPanel (juce::Graphics& g, int x, int y, int width, int height, int cornerSize, bool highlighted);
