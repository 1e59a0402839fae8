/*
 * Reads a window's pixels over Xlib into a JUCE RGB image, and saves images as PNG. captureWindow
 * opens a connection for one capture, passes it to captureWindowOn and closes it; captureWindowOn
 * does the reading and leaves the connection open for its caller. Colours go through the X image's
 * own channel masks, so no channel order is assumed.
 */
#include "WindowCapture.h"

// After JUCE: Xlib defines macros (None, Bool, Status) that JUCE's headers must not see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

/** The window's pixels as the X server holds them; nothing when it cannot be read. */
std::optional<juce::Image> captureWindow (unsigned long windowId)
{
    // A null name selects the display given by the DISPLAY environment variable.
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return std::nullopt;

    auto result = captureWindowOn (display, windowId);
    XCloseDisplay (display);
    return result;
}

std::optional<juce::Image> captureWindowOn (void* connection, unsigned long windowId)
{
    auto* display = static_cast<Display*> (connection);
    std::optional<juce::Image> result;
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (display, (Window) windowId, &attributes) != 0 && attributes.width > 0
        && attributes.height > 0)
    {
        if (auto* xImage = XGetImage (display, (Window) windowId, 0, 0, (unsigned) attributes.width,
                                      (unsigned) attributes.height, AllPlanes, ZPixmap))
        {
            // Scales one channel to 0..255: with mask 0xf800 the shift is 11 and the maximum 31,
            // so a field of 16 gives 16 * 255 / 31 = 131. A zero mask must return early, as the
            // loop below stops only at a set bit.
            const auto channel = [] (unsigned long pixel, unsigned long mask) -> juce::uint8 {
                if (mask == 0)
                    return 0;

                int shift = 0;
                while (((mask >> shift) & 1) == 0)
                    ++shift;

                const auto maximum = mask >> shift;
                return (juce::uint8) (((pixel & mask) >> shift) * 255 / maximum);
            };

            // Left uncleared, since the loops write every pixel.
            juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);

            for (int y = 0; y < attributes.height; ++y)
            {
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto pixel = XGetPixel (xImage, x, y);
                    image.setPixelAt (x, y,
                                      juce::Colour (channel (pixel, xImage->red_mask),
                                                    channel (pixel, xImage->green_mask),
                                                    channel (pixel, xImage->blue_mask)));
                }
            }

            XDestroyImage (xImage);
            result = image;
        }
    }

    return result;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so an old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
