#pragma once

// The "Gain" row of the instrument and amp sections on the section grid (SectionRowGrid): the gain
// knob, 1.5 units square, centred on the widget column at 0.75 unit left of its middle, and the
// meter, half a unit wide and 1.4 units high, at 0.8 of the section's width; both at the row's top.
// Also the knob colour of the output sections: a palette colour darkened by the style's shade, at
// most half (x 1 / (min (shade, 0.5) + 1), channels truncated).
//
// Values computed in resized() and refresh(); message thread only.

#include "ui/main/SectionRowGrid.h"
#include "ui/toolkit/UiStyle.h"

struct OutputGainRow
{
    OutputGainRow (const SectionRowGrid& grid, int width, int y)
        : knob ((int) (grid.widgetX + grid.widgetWidth / 2 - 0.75 * grid.u), y, (int) (1.5 * grid.u),
                (int) (1.5 * grid.u)),
          meter ((int) (0.8 * width), y, grid.u / 2, (int) (1.4 * grid.u))
    {
    }

    /** The palette entry as the output sections' knobs show it. */
    static juce::Colour knobColour (const UiStyle& style, int paletteIndex)
    {
        return style.palette[(size_t) paletteIndex].darker (juce::jmin (style.shade, maxKnobShade));
    }

    static constexpr float maxKnobShade = 0.5f;

    juce::Rectangle<int> knob, meter;
};
