/*
 * Turns an image into one-coloured rectangles and fills them on demand. take() scans row by row
 * and remembers which patches reach the previous row, so a run with the same columns and colour
 * lengthens a patch instead of adding one. drawAt() only shifts and fills what is stored.
 */
#include "ui/toolkit/RectanglePicture.h"

#include <utility>

juce::Colour RectanglePicture::colourOf (juce::PixelARGB premultiplied)
{
    const int alpha = premultiplied.getAlpha();
    // Alpha 0 would divide by zero below, and at 255 the channels are already plain.
    if (alpha == 0 || alpha == 255)
        return juce::Colour (premultiplied.getRed(), premultiplied.getGreen(), premultiplied.getBlue(),
                             (juce::uint8) alpha);

    // Unpremultiplying rounds down: step up to the first level that premultiplies back.
    const auto plain = [alpha] (int level) {
        // For alpha 128 and level 64 the division gives 127, which premultiplies back to 63; the
        // loop steps to 128, which gives 64.
        int u = juce::jmin (255, level * 255 / alpha);
        while (u < 255 && ((u * alpha + 0x7f) >> 8) < level)
            ++u;
        return (juce::uint8) u;
    };
    return juce::Colour (plain (premultiplied.getRed()), plain (premultiplied.getGreen()),
                         plain (premultiplied.getBlue()), (juce::uint8) alpha);
}

void RectanglePicture::take (const juce::Image& picture)
{
    patches.clear();
    if (! picture.isValid())
        return;

    // pixelAt() casts the raw bytes to PixelARGB, so the format must match first.
    const auto argb = picture.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData pixels (argb, juce::Image::BitmapData::readOnly);
    const auto pixelAt = [&pixels] (int x, int y) {
        return *reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y));
    };

    // Indices rather than pointers, because patches may move its elements as it grows.
    std::vector<size_t> above, here; // the patches reaching the row above and this row, left to right

    for (int y = 0; y < pixels.height; ++y)
    {
        here.clear();
        size_t next = 0; // the first patch of the row above that does not start left of the run

        for (int x = 0; x < pixels.width;)
        {
            const auto pixel = pixelAt (x, y);
            int end = x + 1;
            while (end < pixels.width && pixelAt (end, y).getNativeARGB() == pixel.getNativeARGB())
                ++end;

            if (pixel.getAlpha() != 0)
            {
                const auto colour = colourOf (pixel);
                // Both lists run left to right, so next only moves forward within a row.
                while (next < above.size() && patches[above[next]].area.getX() < x)
                    ++next;

                if (next < above.size() && patches[above[next]].area.getX() == x
                    && patches[above[next]].area.getRight() == end && patches[above[next]].colour == colour)
                {
                    auto& patch = patches[above[next]];
                    patch.area.setHeight (patch.area.getHeight() + 1);
                    here.push_back (above[next]);
                }
                else
                {
                    patches.push_back ({ { x, y, end - x, 1 }, colour });
                    here.push_back (patches.size() - 1);
                }
            }

            x = end;
        }

        // A patch that was not lengthened in this row drops out here and cannot grow again.
        std::swap (above, here);
    }
}

void RectanglePicture::drawAt (juce::Graphics& g, int x, int y) const
{
    for (const auto& patch : patches)
    {
        g.setColour (patch.colour);
        g.fillRect (patch.area.translated (x, y));
    }
}
