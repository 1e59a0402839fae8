#pragma once

// A picture kept as rectangles of one colour each, for a ground that a component repaints many
// times a second. JUCE's software renderer builds a clip region on the heap for every image it
// draws, even one drawn unscaled at whole pixels, but fills a rectangle of one colour in place:
// drawn as rectangles, the ground allocates nothing. Taken from an image once (per size), it draws
// the same pixels as the image: each rectangle covers a run of equal pixels, and its colour
// premultiplies back to exactly those pixels wherever such a colour exists.
//
// Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class RectanglePicture
{
public:
    /** Takes the picture's pixels, leaving out the transparent ones: each row's runs of equal
        pixels, a run joined to the rectangle above it when that covers the same columns in the
        same colour. Allocates; drawAt() does not. */
    void take (const juce::Image& picture);

    /** Forgets the picture; drawAt() then draws nothing. */
    void clear() noexcept { patches.clear(); }

    /** Draws the picture with its top-left corner at (x, y), blending as an image of it would. */
    void drawAt (juce::Graphics& g, int x, int y) const;

    /** How many rectangles drawAt() fills. */
    int getNumRectangles() const noexcept { return (int) patches.size(); }

    /** The colour whose premultiplied form is this pixel (the nearest above it where none is). */
    static juce::Colour colourOf (juce::PixelARGB premultiplied);

private:
    struct Patch
    {
        juce::Rectangle<int> area;
        juce::Colour colour;
    };

    std::vector<Patch> patches; // row by row, left to right, by their first row
};
