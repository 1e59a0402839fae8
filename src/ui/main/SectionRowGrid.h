#pragma once

// The two columns of rows most sections of the control panel and their dialogs lay out: from the
// unit u and the width W, a gap c = u / 6, a right margin k = floor(1.6 c + 0.5) and a split
// m = (W - k) x 0.35 rounded; labels start at u + u / 12 and end c before m, widgets start c after
// m and end k before the right edge; every row is u high.
//
// A value computed in resized(); message thread only.

#include <juce_graphics/juce_graphics.h>

#include <cmath>

struct SectionRowGrid
{
    SectionRowGrid (int unit, int width)
        : u (unit),
          c (unit / 6),
          k ((int) std::floor (1.6 * (unit / 6) + 0.5)),
          m ((int) std::lround ((double) (width - k) * 0.35)),
          labelX (unit + unit / 12),
          labelWidth (m - unit - c),
          widgetX (m + c),
          widgetWidth (width - k - m - c)
    {
    }

    /** The first row's top: c + 0.6 c rounded. */
    int firstRowY() const { return c + (int) std::lround (0.6 * c); }

    juce::Rectangle<int> label (int y) const { return { labelX, y, labelWidth, u }; }
    juce::Rectangle<int> widget (int y) const { return { widgetX, y, widgetWidth, u }; }

    int u, c, k, m, labelX, labelWidth, widgetX, widgetWidth;
};
