// A picture kept as rectangles draws the very pixels JUCE's blit of the image gives, over an opaque
// and over a transparent ground, rounded corners and translucent shading included, and drawing it
// allocates nothing.

#include "ui/toolkit/RectanglePicture.h"

#include "support/AllocationGuard.h"
#include "support/UiRig.h"
#include "ui/toolkit/SunkenPanel.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int width = 211, height = 36;

juce::Image paintedWith (const std::function<void (juce::Graphics&)>& painter)
{
    juce::Image picture (juce::Image::ARGB, width, height, true);
    juce::Graphics g (picture);
    painter (g);
    return picture;
}

/** The picture drawn at (3, 2) over the ground, either by JUCE's blit or as rectangles. */
juce::Image drawnOver (juce::Colour ground, const juce::Image& picture, const RectanglePicture* rectangles)
{
    juce::Image target (juce::Image::ARGB, width + 6, height + 4, true);
    juce::Graphics g (target);
    g.fillAll (ground);

    if (rectangles != nullptr)
        rectangles->drawAt (g, 3, 2);
    else
        g.drawImageAt (picture, 3, 2);

    return target;
}

::testing::AssertionResult samePixels (const juce::Image& expected, const juce::Image& actual)
{
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            if (expected.getPixelAt (x, y) != actual.getPixelAt (x, y))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << actual.getPixelAt (x, y).toDisplayString (true)
                       << ", the image's " << expected.getPixelAt (x, y).toDisplayString (true);

    return ::testing::AssertionSuccess();
}
} // namespace

TEST (RectanglePicture, DrawsTheImagesPixelsWithoutAllocating)
{
    const struct
    {
        const char* name;
        std::function<void (juce::Graphics&)> painter;
        int rectangles; // -1: not checked
    } cases[] = {
        { "sunken panel", [] (juce::Graphics& g) { drawSunkenPanel (g, 0, 0, width, height, 4, false); }, -1 },
        { "highlighted, large corners", [] (juce::Graphics& g) { drawSunkenPanel (g, 0, 0, width, height, 15, true); },
          -1 },
        { "translucent shading",
          [] (juce::Graphics& g) {
              g.setGradientFill (juce::ColourGradient (juce::Colour (0x40ff8020), 0.0f, 0.0f, juce::Colour (0xe02060c0),
                                                       (float) width, (float) height, false));
              g.fillEllipse (2.5f, 1.5f, width - 5.0f, height - 3.0f);
          },
          -1 },
        { "one colour", [] (juce::Graphics& g) { g.fillAll (juce::Colour (0xff343434)); }, 1 },
        { "nothing", [] (juce::Graphics&) {}, 0 },
    };

    for (const auto& c : cases)
    {
        const auto picture = paintedWith (c.painter);
        RectanglePicture rectangles;
        rectangles.take (picture);

        if (c.rectangles >= 0)
            EXPECT_EQ (rectangles.getNumRectangles(), c.rectangles) << c.name;

        for (const auto ground : { juce::Colour (0xff1e5a82), juce::Colours::transparentBlack })
            EXPECT_TRUE (samePixels (drawnOver (ground, picture, nullptr), drawnOver (ground, picture, &rectangles)))
                << c.name << " over " << ground.toDisplayString (true);

        juce::Image target (juce::Image::ARGB, width, height, true);
        juce::Graphics g (target);
        rectangles.drawAt (g, 0, 0); // the first drawing may set up the renderer's own state
        EXPECT_NO_HEAP_TRAFFIC (rectangles.drawAt (g, 0, 0));
    }

    RectanglePicture shading;
    shading.take (paintedWith (cases[2].painter));
    fixtures::keepPicture (drawnOver (juce::Colour (0xff1e5a82), {}, &shading), "rectangle-picture-translucent");
}

TEST (RectanglePicture, EveryPremultipliedPixelThatAColourMakesComesBack)
{
    for (int alpha = 1; alpha < 256; ++alpha)
        for (int level = 0; level < 256; ++level)
        {
            const auto made =
                juce::Colour ((juce::uint8) level, (juce::uint8) level, (juce::uint8) level, (juce::uint8) alpha)
                    .getPixelARGB();
            const auto back = RectanglePicture::colourOf (made).getPixelARGB();
            ASSERT_EQ (back.getNativeARGB(), made.getNativeARGB()) << "alpha " << alpha << ", level " << level;
        }
}
